#include "host/editor_window.h"

#include "host/tresult_text.h"

#include <X11/Xlib.h>
// Ours is vst3host::Status.
#undef Status

namespace vst3host {

using namespace Steinberg;

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (!view || !newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0) {
    return kInvalidArgument;
  }
  requests_.push_back(*newSize);
  XResizeWindow(display_, window_, static_cast<unsigned>(newSize->getWidth()),
                static_cast<unsigned>(newSize->getHeight()));
  XSync(display_, False);
  return view->onSize(newSize);
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj) {
  if (offerRunLoop_ && obj && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    return loop_->queryInterface(iid, obj);
  }
  return ComObject::queryInterface(iid, obj);
}

Result<std::unique_ptr<EditorWindow>> EditorWindow::open(Vst::IEditController* controller,
                                                         IPtr<RunLoop> loop, Options options) {
  if (!controller) return Status::fail("no edit controller");
  std::unique_ptr<EditorWindow> w(new EditorWindow());
  w->loop_ = std::move(loop);
  w->display_ = XOpenDisplay(nullptr);
  if (!w->display_) return Status::fail("cannot open the X display");
  w->view_ = owned(controller->createView(Vst::ViewType::kEditor));
  if (!w->view_) return Status::fail("the controller made no editor view");
  if (w->view_->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
    return Status::fail("the view does not embed into X11 windows");
  }
  ViewRect size;
  if (tresult r = w->view_->getSize(&size); r != kResultOk) {
    return Status::fail(callFailed("getSize", r));
  }
  Display* d = w->display_;
  w->window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0,
                                   static_cast<unsigned>(std::max(size.getWidth(), 1)),
                                   static_cast<unsigned>(std::max(size.getHeight(), 1)), 0, 0, 0);
  XMapWindow(d, w->window_);
  XSync(d, False);
  if (options.setFrame) {
    w->frame_ = makeHostObject<PlugFrame>(d, w->window_, w->loop_, options.offerRunLoop);
    w->view_->setFrame(w->frame_.get());
  }
  const tresult r =
      w->view_->attached(reinterpret_cast<void*>(w->window_), kPlatformTypeX11EmbedWindowID);
  if (r != kResultOk) return Status::fail(callFailed("attached", r));
  w->attached_ = true;
  return w;
}

EditorWindow::~EditorWindow() {
  if (view_) {
    if (attached_) view_->removed();
    view_->setFrame(nullptr);
    view_ = nullptr;
  }
  frame_ = nullptr;
  if (display_) {
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
}

std::vector<unsigned long> EditorWindow::children() const {
  std::vector<unsigned long> ids;
  Window root = 0, parent = 0;
  Window* list = nullptr;
  unsigned n = 0;
  XSync(display_, False);
  if (XQueryTree(display_, window_, &root, &parent, &list, &n)) {
    for (unsigned i = 0; i < n; ++i) ids.push_back(list[i]);
    if (list) XFree(list);
  }
  return ids;
}

ViewRect EditorWindow::hostWindowSize() const {
  XWindowAttributes a{};
  XGetWindowAttributes(display_, window_, &a);
  return ViewRect(0, 0, a.width, a.height);
}

Result<ViewRect> EditorWindow::resize(int width, int height) {
  ViewRect rect(0, 0, width, height);
  if (view_->canResize() == kResultTrue) view_->checkSizeConstraint(&rect);
  XResizeWindow(display_, window_, static_cast<unsigned>(rect.getWidth()),
                static_cast<unsigned>(rect.getHeight()));
  XSync(display_, False);
  if (tresult r = view_->onSize(&rect); r != kResultOk)
    return Status::fail(callFailed("onSize", r));
  return rect;
}

Status EditorWindow::close() {
  if (!attached_) return Status::fail("the view is not attached");
  attached_ = false;
  if (tresult r = view_->removed(); r != kResultOk) return Status::fail(callFailed("removed", r));
  return Status::ok();
}

} // namespace vst3host
