/*
 * Hosts a plug-in editor on X11. EditorWindow::open opens a display, creates the controller's
 * editor view and a mapped window of the view's size, optionally gives the view a PlugFrame, and
 * then attaches the view by window id. PlugFrame handles the view's resize requests: it answers at
 * once, or, after answerLate, queues one request and answers it from a run-loop timer through
 * Ticker. The XEmbed helpers find the plug-in's single child window and send it messages and keys.
 * Destruction calls removed if the view is still attached, clears the frame, then destroys the
 * window and closes the display.
 */
#include "host/editor_window.h"

#include "host/tresult_text.h"

#include <algorithm>

#include <X11/Xlib.h>
// Ours is vst3host::Status.
#undef Status

namespace vst3host {

using namespace Steinberg;

// The run loop's timer that answers the late requests.
class PlugFrame::Ticker : public HostObject<Ticker, Linux::ITimerHandler> {
public:
  explicit Ticker(PlugFrame& frame) : frame_(&frame) {}
  void PLUGIN_API onTimer() override {
    // forget clears frame_ when the frame stops the timer or is destroyed. A tick that still
    // arrives then does nothing, even if the run loop outlives the frame.
    if (frame_) frame_->answerOldest();
  }
  void forget() { frame_ = nullptr; }

private:
  PlugFrame* frame_;
};

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (!view || !newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0) {
    return kInvalidArgument;
  }
  // Every valid request is logged here, including ones that are later dropped.
  requests_.push_back(*newSize);
  if (ticker_) {
    // Only one request waits at a time. While one is queued, later requests still return kResultOk
    // but are only counted in dropped_ and are never answered.
    if (late_.empty())
      late_.push_back({view, *newSize});
    else
      ++dropped_;
    return kResultOk;
  }
  return answer(view, *newSize);
}

tresult PlugFrame::answer(IPlugView* view, ViewRect& size) {
  // Sizes only grow to the keepAtLeast minimum: a 300x200 request with minimum 400x300 becomes
  // 400x300. size is changed in place, so on the immediate path the view's own newSize holds the
  // adjusted rect.
  size.right = size.left + std::max(size.getWidth(), minWidth_);
  size.bottom = size.top + std::max(size.getHeight(), minHeight_);
  XResizeWindow(display_, window_, static_cast<unsigned>(size.getWidth()),
                static_cast<unsigned>(size.getHeight()));
  // The XSync comes before onSize, so the window already has its new size when the view hears of
  // it.
  XSync(display_, False);
  return view->onSize(&size);
}

void PlugFrame::answerOldest() {
  if (late_.empty()) return;
  // The request is copied before pop_front, because answer takes the size by reference.
  Request request = late_.front();
  late_.pop_front();
  answer(request.view, request.size);
}

// Any running timer is stopped first, and every waiting request is answered at once, so switching
// modes loses no queued request. With milliseconds above 0, a new Ticker then answers one request
// per tick.
void PlugFrame::answerLate(int milliseconds) {
  if (ticker_) {
    loop_->unregisterTimer(ticker_.get());
    // Someone else may still hold a reference to the ticker, so it is cut loose from this frame
    // rather than trusted to die.
    tickerOf_->forget();
    ticker_ = nullptr;
  }
  while (!late_.empty()) answerOldest();
  if (milliseconds <= 0) return;
  IPtr<Ticker> ticker = makeHostObject<Ticker>(*this);
  // The raw pointer is kept because ticker_ is typed as the interface, which has no forget.
  tickerOf_ = ticker.get();
  ticker_ = ticker;
  loop_->registerTimer(ticker_.get(), static_cast<Linux::TimerInterval>(milliseconds));
}

PlugFrame::~PlugFrame() {
  if (ticker_) {
    loop_->unregisterTimer(ticker_.get());
    tickerOf_->forget();
  }
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj) {
  // Only IRunLoop is routed to the RunLoop; every other id, IPlugFrame included, goes to the
  // frame's own table. With offerRunLoop false, an IRunLoop query falls through as well.
  if (offerRunLoop_ && obj && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    return loop_->queryInterface(iid, obj);
  }
  return ComObject::queryInterface(iid, obj);
}

Result<std::unique_ptr<EditorWindow>> EditorWindow::open(Vst::IEditController* controller,
                                                         IPtr<RunLoop> loop, Options options) {
  if (!controller) return Status::fail("no edit controller");
  // Owning the window from the start means each early failure runs the destructor, which undoes
  // whatever was set up so far.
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
  // Each side is floored at 1, because X rejects windows with a zero dimension.
  w->window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0,
                                   static_cast<unsigned>(std::max(size.getWidth(), 1)),
                                   static_cast<unsigned>(std::max(size.getHeight(), 1)), 0, 0, 0);
  XMapWindow(d, w->window_);
  XSync(d, False);
  if (options.setFrame) {
    w->frame_ = makeHostObject<PlugFrame>(d, w->window_, w->loop_, options.offerRunLoop);
    // The frame is set before attached, so the view can ask for a resize while it attaches.
    w->view_->setFrame(w->frame_.get());
  }
  const tresult r =
      w->view_->attached(reinterpret_cast<void*>(w->window_), kPlatformTypeX11EmbedWindowID);
  if (r != kResultOk) return Status::fail(callFailed("attached", r));
  // attached_ is set only after success, so the destructor calls removed only for a view that did
  // attach.
  w->attached_ = true;
  if (options.xembed) {
    long version = 0, flags = 0;
    if (!w->xembedInfo(version, flags)) {
      return Status::fail("XGetWindowProperty for _XEMBED_INFO failed");
    }
    w->sendXEmbed(kEmbeddedNotify);
    w->sendXEmbed(kWindowActivate);
  }
  return w;
}

// The plug-in's one window inside the host's, or 0.
static Window embeddedWindow(Display* d, Window host) {
  Window root = 0, parent = 0, found = 0;
  Window* list = nullptr;
  unsigned n = 0;
  XSync(d, False);
  if (XQueryTree(d, host, &root, &parent, &list, &n)) {
    // A window is found only when exactly one child exists. No child or several give 0, and every
    // helper below then does nothing or fails.
    if (n == 1) found = list[0];
    if (list) XFree(list);
  }
  return found;
}

bool EditorWindow::xembedInfo(long& version, long& flags) const {
  const Window child = embeddedWindow(display_, window_);
  if (!child) return false;
  const Atom info = XInternAtom(display_, "_XEMBED_INFO", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The property must have its own type, 32-bit format and two items. Xlib hands format-32 data
  // back as an array of long.
  const bool read = XGetWindowProperty(display_, child, info, 0, 2, False, info, &type, &format,
                                       &count, &after, &data) == Success &&
                    type == info && format == 32 && count == 2;
  if (read) {
    const long* values = reinterpret_cast<const long*>(data);
    version = values[0];
    flags = values[1];
  }
  if (data) XFree(data);
  return read;
}

void EditorWindow::sendXEmbed(long message, long detail) {
  const Window child = embeddedWindow(display_, window_);
  if (!child) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = child;
  event.xclient.message_type = XInternAtom(display_, "_XEMBED", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = message;
  event.xclient.data.l[2] = detail;
  // Per XEmbed, EmbeddedNotify carries the embedder's window in data.l[3].
  event.xclient.data.l[3] = message == kEmbeddedNotify ? static_cast<long>(window_) : 0;
  XSendEvent(display_, child, False, NoEventMask, &event);
  XFlush(display_);
}

int EditorWindow::focusRequests() {
  const Atom xembed = XInternAtom(display_, "_XEMBED", False);
  XEvent event;
  // Every ClientMessage queued for the host window is drained, and only _XEMBED focus requests are
  // counted. Other messages are discarded, and the count adds up across calls.
  while (XCheckTypedWindowEvent(display_, window_, ClientMessage, &event)) {
    if (event.xclient.message_type == xembed && event.xclient.data.l[1] == kRequestFocus) {
      ++focusRequests_;
    }
  }
  return focusRequests_;
}

void EditorWindow::forwardKey(unsigned long keysym, bool shift, bool control) {
  const Window child = embeddedWindow(display_, window_);
  if (!child) return;
  XEvent event{};
  event.xkey.type = KeyPress;
  event.xkey.display = display_;
  event.xkey.window = child;
  event.xkey.root = DefaultRootWindow(display_);
  event.xkey.time = CurrentTime;
  event.xkey.same_screen = True;
  // The keysym becomes a keycode of the current keyboard map; the press and the release carry the
  // same modifier state.
  event.xkey.keycode = XKeysymToKeycode(display_, static_cast<KeySym>(keysym));
  event.xkey.state = (shift ? ShiftMask : 0u) | (control ? ControlMask : 0u);
  XSendEvent(display_, child, False, KeyPressMask, &event);
  event.xkey.type = KeyRelease;
  XSendEvent(display_, child, False, KeyReleaseMask, &event);
  XFlush(display_);
}

EditorWindow::~EditorWindow() {
  if (view_) {
    // removed is called only while attached; the frame is then taken from the view before the view
    // is released.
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
  // The view can change the size only when it says it can resize; otherwise the requested size is
  // used as given.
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
  // attached_ is cleared before removed, so even when removed fails, the destructor does not call
  // it a second time.
  attached_ = false;
  if (tresult r = view_->removed(); r != kResultOk) return Status::fail(callFailed("removed", r));
  return Status::ok();
}

} // namespace vst3host
