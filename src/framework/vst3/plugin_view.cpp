#include "framework/vst3/plugin_view.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "pluginterfaces/base/keycodes.h"
#include "pluginterfaces/base/smartpointer.h"

namespace qm::vst3 {

using namespace Steinberg;

namespace {

// The host's key codes in the graphics framework's (Windows) codes.
int virtualKeyOf(int16 keyCode) {
  switch (keyCode) {
  case KEY_BACK:
    return 0x08;
  case KEY_TAB:
    return 0x09;
  case KEY_RETURN:
  case KEY_ENTER:
    return 0x0D;
  case KEY_ESCAPE:
    return 0x1B;
  case KEY_SPACE:
    return 0x20;
  case KEY_PAGEUP:
    return 0x21;
  case KEY_PAGEDOWN:
  case KEY_NEXT:
    return 0x22;
  case KEY_END:
    return 0x23;
  case KEY_HOME:
    return 0x24;
  case KEY_LEFT:
    return 0x25;
  case KEY_UP:
    return 0x26;
  case KEY_RIGHT:
    return 0x27;
  case KEY_DOWN:
    return 0x28;
  case KEY_DELETE:
    return 0x2E;
  default:
    return 0;
  }
}

// One UTF-16 unit (no surrogates) as UTF-8.
void toUtf8(char16 unit, char (&out)[5]) {
  std::memset(out, 0, sizeof out);
  const auto c = static_cast<uint32>(unit);
  if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000)) return;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
  }
}

EditorKey editorKey(char16 key, int16 keyCode, int16 modifiers) {
  EditorKey k;
  k.vk = virtualKeyOf(keyCode);
  if (k.vk == 0 || k.vk == 0x20) toUtf8(key, k.utf8);
  k.shift = (modifiers & kShiftKey) != 0;
  k.alt = (modifiers & kAlternateKey) != 0;
  k.control = (modifiers & kCommandKey) != 0;
  return k;
}

} // namespace

// --- The view -------------------------------------------------------------------------

class PlugView::HostCall {
public:
  explicit HostCall(ViewOwner& owner) : owner_(owner) { owner_.enterHostCall(); }
  ~HostCall() { owner_.leaveHostCall(); }
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

private:
  ViewOwner& owner_;
};

PlugView::PlugView(ViewOwner& owner, IEditorDelegate& editor) : binding_(&owner), editor_(&editor) {
  binding_->retainOwner();
}

PlugView::~PlugView() {
  close();
  if (frame_) frame_->release();
  binding_->releaseOwner();
}

tresult PLUGIN_API PlugView::isPlatformTypeSupported(FIDString type) {
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::attached(void* parent, FIDString type) {
  HostCall call(*binding_);
  if (attached_ || !editor_ || !parent || isPlatformTypeSupported(type) != kResultTrue) {
    return kResultFalse;
  }
  Linux::IRunLoop* loop = nullptr;
  if (!frame_ ||
      frame_->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk) {
    loop = nullptr;
  }
  if (!loop && binding_->hostRunLoop()) {
    loop = binding_->hostRunLoop();
    loop->addRef();
  }
  // Without a run loop the editor could neither hear its X connection nor
  // draw: refuse, rather than open a window that never answers.
  if (!loop) return kResultFalse;
  mainLoop_ = std::make_unique<HostMainLoop>(loop);
  loop->release();

  // The binding knows the view first: the editor may ask for a size while
  // it lays itself out.
  binding_->viewOpened(this);
  if (!editor_->OpenWindow(parent, mainLoop_.get())) {
    binding_->viewOpened(nullptr);
    mainLoop_.reset();
    resizePending_ = false;
    return kResultFalse;
  }
  attached_ = true;
  binding_->useRunLoop(mainLoop_->runLoop());
  if (hostSized_) editor_->OnHostResize(hostSize_.getWidth(), hostSize_.getHeight());
  return kResultOk;
}

tresult PLUGIN_API PlugView::removed() {
  HostCall call(*binding_);
  if (!attached_) return kResultFalse;
  close();
  return kResultOk;
}

void PlugView::close() {
  if (!attached_) return;
  attached_ = false;
  resizePending_ = false;
  editor_->CloseWindow();
  binding_->useRunLoop(nullptr);
  binding_->viewOpened(nullptr);
  // Whatever the editor left registered goes too.
  mainLoop_.reset();
}

void PlugView::detachFromBinding() {
  close();
}

int PlugView::mainLoopRegistrations() const {
  return mainLoop_ ? mainLoop_->size() : 0;
}

tresult PLUGIN_API PlugView::onWheel(float) {
  return kResultFalse;
}

tresult PLUGIN_API PlugView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
  HostCall call(*binding_);
  if (!attached_) return kResultFalse;
  return editor_->OnKeyDown(editorKey(key, keyCode, modifiers)) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::onKeyUp(char16 key, int16 keyCode, int16 modifiers) {
  HostCall call(*binding_);
  if (!attached_) return kResultFalse;
  return editor_->OnKeyUp(editorKey(key, keyCode, modifiers)) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  int width = 0, height = 0;
  editor_->GetWindowSize(width, height);
  *size = ViewRect(0, 0, width, height);
  return kResultOk;
}

tresult PLUGIN_API PlugView::onSize(ViewRect* newSize) {
  HostCall call(*binding_);
  if (!newSize) return kInvalidArgument;
  if (newSize->getWidth() <= 0 || newSize->getHeight() <= 0) return kResultFalse;
  hostSize_ = *newSize;
  hostSized_ = true;
  binding_->parentWindowResized(newSize->getWidth(), newSize->getHeight());
  const std::pair<int, int> size{newSize->getWidth(), newSize->getHeight()};
  const auto answered = std::find(unanswered_.begin(), unanswered_.end(), size);
  if (answered != unanswered_.end() && size != unanswered_.back()) {
    // The answer to an older request: the editor stays where the latest one
    // puts it, and asks again in case the host dropped that one while it
    // was busy with this.
    unanswered_.erase(unanswered_.begin(), answered + 1);
    resizePending_ = attached_ && frame_ != nullptr;
    return kResultOk;
  }
  // The latest request answered, or the host's own size, which the editor follows.
  unanswered_.clear();
  if (attached_) editor_->OnHostResize(newSize->getWidth(), newSize->getHeight());
  return kResultOk;
}

tresult PLUGIN_API PlugView::onFocus(TBool) {
  return kResultOk;
}

tresult PLUGIN_API PlugView::setFrame(IPlugFrame* frame) {
  if (frame == frame_) return kResultOk;
  if (frame) frame->addRef();
  if (frame_) frame_->release();
  frame_ = frame;
  // A request for the old frame has nobody to go to.
  if (!frame_) resizePending_ = false;
  return kResultOk;
}

tresult PLUGIN_API PlugView::canResize() {
  return kResultTrue;
}

tresult PLUGIN_API PlugView::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  int width = rect->getWidth(), height = rect->getHeight();
  editor_->ConstrainWindowSize(width, height);
  rect->right = rect->left + width;
  rect->bottom = rect->top + height;
  return kResultTrue;
}

tresult PLUGIN_API PlugView::setContentScaleFactor(ScaleFactor factor) {
  if (!(factor > 0.f) || factor > 8.f) return kResultFalse;
  editor_->SetScreenScale(factor);
  if (attached_) resizePending_ = true;
  return kResultOk;
}

bool PlugView::requestResize() {
  if (!editor_) return false;
  resizePending_ = frame_ != nullptr;
  return true;
}

void PlugView::deliverResize() {
  if (!resizePending_ || !attached_ || !frame_ || delivering_) return;
  resizePending_ = false;
  int width = 0, height = 0;
  editor_->GetWindowSize(width, height);
  ViewRect rect(0, 0, width, height);
  // The host answers with onSize, which finds the editor at that size.
  delivering_ = true;
  IPtr<IPlugFrame> frame = frame_;
  unanswered_.emplace_back(width, height);
  if (frame->resizeView(this, &rect) != kResultOk) {
    // Refused: no answer comes, and the editor takes the frame's size back.
    unanswered_.clear();
    if (hostSized_) editor_->OnHostResize(hostSize_.getWidth(), hostSize_.getHeight());
  }
  delivering_ = false;
}

} // namespace qm::vst3
