/*
 * Joins one X display to the editor: it opens a connection, creates the editor window as a child
 * of the host's window, and pumps events whenever the connection's descriptor is readable and,
 * while a timer runs, on each tick. Each event is offered to the input method, XEmbed and the
 * clipboard, then to any open menu, modal panel or text field, and only then to the graphics as
 * mouse and key calls; keys nobody used are sent on to the parent window. Finished widgets are
 * destroyed by deliverFinished before their answers run, and alive_ is checked after each callback
 * because one may destroy this window. Drawing goes into the backing image between beginFrame and
 * endFrame, and only the damaged rectangle is copied to the window.
 */
#include "platform/x11/x11_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/x11/x11_keys.h"

#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

namespace platform::x11 {

using qm::gfx::ECursor;
using qm::gfx::IKeyPress;
using qm::gfx::IMouseMod;
using qm::gfx::IRECT;

namespace {

// X errors are reported to one handler per process. Ours swallows the
// errors of our own connections (a host that destroyed its window before
// closing the editor must not take the process down with it) and hands
// every other one to the handler that was there before.
struct ErrorHandling {
  // Guards the set and the saved handler: onXError reads them while adoptDisplay and
  // releaseDisplay change them.
  std::mutex mutex;
  // Connections opened by X11Window; errors on these are ignored.
  std::set<Display*> ours;
  XErrorHandler previous = nullptr;
  // Keeps XSetErrorHandler to one call: a second call would save onXError itself as previous, and
  // forwarding would then call itself.
  bool installed = false;
};

// A function-local static, built on first use.
ErrorHandling& errorHandling() {
  static ErrorHandling handling;
  return handling;
}

// The previous handler is copied under the lock and called after it is released, so the chained
// handler never runs with the mutex held. Returning 0 swallows the error.
int onXError(Display* display, XErrorEvent* event) {
  ErrorHandling& h = errorHandling();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    if (h.ours.count(display)) return 0;
    previous = h.previous;
  }
  return previous ? previous(display, event) : 0;
}

// The first adoption installs the handler. It stays installed after releaseDisplay, so errors on
// released displays simply pass through to the previous handler.
void adoptDisplay(Display* display) {
  ErrorHandling& h = errorHandling();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.ours.insert(display);
  if (!h.installed) {
    h.previous = XSetErrorHandler(onXError);
    h.installed = true;
  }
}

// Only removes the display; the earlier handler is not restored.
void releaseDisplay(Display* display) {
  ErrorHandling& h = errorHandling();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.ours.erase(display);
}

// Xft.dpi / 96 from the resource database, 1 without one.
float dpiScale(Display* display) {
  // Example: Xft.dpi 144 gives 1.5. A value outside 48 to 960, or text atof cannot read (it gives
  // 0), leaves the scale at 1.
  const char* resources = XResourceManagerString(display);
  if (!resources) return 1.f;
  float scale = 1.f;
  // The resource manager must be initialised before a string database is built.
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (!db) return 1.f;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    const double dpi = std::atof(value.addr);
    if (dpi >= 48.0 && dpi <= 960.0) scale = static_cast<float>(dpi / 96.0);
  }
  XrmDestroyDatabase(db);
  return scale;
}

// Maps each cursor to a cursor-font glyph; any value not listed gets the left pointer.
unsigned cursorShape(ECursor cursor) {
  switch (cursor) {
  case ECursor::IBeam:
    return XC_xterm;
  case ECursor::Wait:
    return XC_watch;
  case ECursor::Cross:
    return XC_crosshair;
  case ECursor::UpArrow:
    return XC_sb_up_arrow;
  case ECursor::SizeNWSE:
    return XC_bottom_right_corner;
  case ECursor::SizeNESW:
    return XC_bottom_left_corner;
  case ECursor::SizeWE:
    return XC_sb_h_double_arrow;
  case ECursor::SizeNS:
    return XC_sb_v_double_arrow;
  case ECursor::SizeAll:
    return XC_fleur;
  case ECursor::No:
    return XC_X_cursor;
  case ECursor::Hand:
    return XC_hand2;
  case ECursor::Help:
    return XC_question_arrow;
  case ECursor::Arrow:
  default:
    return XC_left_ptr;
  }
}

// Everything the editor window listens for: exposure, buttons, motion, crossing, keys and focus.
constexpr long kEditorEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                               KeyPressMask | KeyReleaseMask | FocusChangeMask;
// Clicks closer together than this (and within kClickSlop pixels) count up.
constexpr Time kDoubleClickMs = 400;
// Pixels, checked on each axis separately.
constexpr int kClickSlop = 4;

} // namespace

X11Window::X11Window(qm::gfx::Graphics& graphics, qm::IMainLoop& mainLoop, CairoRenderer& renderer)
    : graphics_(graphics), mainLoop_(mainLoop), renderer_(renderer) {}

X11Window::~X11Window() {
  close();
}

// Every failure after XOpenDisplay goes through close(), which undoes whatever steps were done.
// Reading the parent's attributes fails early when the parent window does not exist; that X error
// is swallowed because the display is already adopted.
bool X11Window::open(const std::string& displayName, bool inputMethod, Window parent, int w,
                     int h) {
  display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!display_) return false;
  adoptDisplay(display_);
  dpiScale_ = dpiScale(display_);
  screenScale_ = dpiScale_;
  parent_ = parent;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, parent_, &attributes)) {
    close();
    return false;
  }
  const int pw = pixels(w), ph = pixels(h);
  if (!editor_.create(display_, parent_, 0, 0, pw, ph, false, kEditorEvents)) {
    close();
    return false;
  }
  xembed_.attach(display_, editor_.window(), parent_);
  if (inputMethod) inputMethod_.open(display_, editor_.window());
  XMapWindow(display_, editor_.window());
  XFlush(display_);
  // The connection's descriptor wakes processEvents; a zero handle means the main loop refused it.
  fdHandle_ = mainLoop_.AddFileDescriptor(ConnectionNumber(display_), [this] { processEvents(); });
  if (!fdHandle_) {
    close();
    return false;
  }
  return true;
}

// Can run more than once: once display_ is null, the X part is skipped. The widgets are destroyed
// while the display is still open.
void X11Window::close() {
  // Unanswered questions are dropped: nobody is left to hear them.
  menu_.reset();
  field_.reset();
  modal_.reset();
  dialog_.reset();
  stopTimer();
  if (fdHandle_) mainLoop_.Remove(fdHandle_);
  fdHandle_ = 0;
  if (!display_) return;
  xembed_.detach();
  inputMethod_.close();
  editor_.destroy();
  for (auto& [shape, cursor] : cursors_) XFreeCursor(display_, cursor);
  cursors_.clear();
  if (blankCursor_) XFreeCursor(display_, blankCursor_);
  blankCursor_ = 0;
  // XSync before releasing makes errors from the last requests arrive while the display is still
  // in ours, so they are swallowed.
  XSync(display_, False);
  releaseDisplay(display_);
  XCloseDisplay(display_);
  display_ = nullptr;
}

bool X11Window::isOpen() const {
  return display_ != nullptr && editor_.window() != 0;
}

Window X11Window::window() const {
  return editor_.window();
}

const std::shared_ptr<bool>& X11Window::alive() const {
  return alive_;
}

// A snapshot by value: a widget built before drawResize keeps the old screenScale. inputMethod is
// null unless one is open.
Host X11Window::host() const {
  Host h;
  h.display = display_;
  h.editor = editor_.window();
  h.renderer = &renderer_;
  h.screenScale = screenScale_;
  h.mainLoop = &mainLoop_;
  h.clipboard = &clipboard_;
  h.inputMethod = inputMethod_.isOpen() ? &inputMethod_ : nullptr;
  return h;
}

// Example: fps 60 gives 1000/60 = 16 ms; fps 0 or less counts as 1, giving 1000 ms; fps above 1000
// gives 0, raised to 1.
void X11Window::startTimer(int fps, std::function<void()> tick) {
  stopTimer();
  tick_ = std::move(tick);
  const int ms = std::max(1, 1000 / std::max(fps, 1));
  timerHandle_ = mainLoop_.AddTimer(ms, [this] {
    // Xlib may have read events into its queue during another call, so
    // the descriptor stays quiet: each frame looks too.
    const std::weak_ptr<bool> alive = alive_;
    processEvents();
    if (alive.expired() || !tick_) return;
    // The copy lets the tick call stopTimer or startTimer, replacing tick_, without destroying the
    // function that is running.
    const auto tick = tick_;
    tick();
  });
}

void X11Window::stopTimer() {
  if (timerHandle_) mainLoop_.Remove(timerHandle_);
  timerHandle_ = 0;
  tick_ = nullptr;
}

void X11Window::resize(int w, int h) {
  editor_.resize(pixels(static_cast<float>(w)), pixels(static_cast<float>(h)));
  XFlush(display_);
}

void X11Window::drawResize(int w, int h, float screenScale) {
  screenScale_ = screenScale;
  editor_.resize(pixels(static_cast<float>(w)), pixels(static_cast<float>(h)));
  // The panel takes the new pixel size; nullptr is passed as its backdrop.
  if (modal_) modal_->resize(editor_.width(), editor_.height(), nullptr);
}

// Damage starts empty each frame and only clip() grows it.
void X11Window::beginFrame(float pixelScale) {
  pixelScale_ = pixelScale;
  damage_ = IRECT();
  renderer_.BeginFrame(editor_.image(), pixelScale);
}

// Scales the logical rectangle to pixels and unions it with the damage so far. Example:
// (10,10,20,20) at scale 2 adds (20,20,40,40).
void X11Window::clip(const IRECT& r) {
  const IRECT p(r.L * pixelScale_, r.T * pixelScale_, r.R * pixelScale_, r.B * pixelScale_);
  damage_ = damage_.Empty() ? p : damage_.Union(p);
}

// GetOutward rounds out to whole pixels, so edge pixels that are only partly covered are still
// copied. A frame with no clip presents nothing.
void X11Window::endFrame() {
  renderer_.EndFrame();
  if (damage_.Empty()) return;
  const IRECT d = damage_.GetOutward();
  editor_.present(static_cast<int>(d.L), static_cast<int>(d.T), static_cast<int>(d.W()),
                  static_cast<int>(d.H()));
  XFlush(display_);
}

void X11Window::processEvents() {
  if (!display_) return;
  const std::weak_ptr<bool> alive = alive_;
  // Loops on XPending because Xlib may already hold queued events the descriptor will not signal.
  // display_ is checked again each time because a callback may have closed it.
  while (display_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    dispatch(event);
    if (alive.expired()) return;
    deliverFinished();
    if (alive.expired()) return;
  }
  // A file dialog's answer comes through its pipe, not as an X event.
  deliverFinished();
  if (alive.expired()) return;
  if (display_) XFlush(display_);
}

// Answers are collected and the widgets reset before any answer runs, so an answer may open a new
// menu, field, panel or dialog without it being reset here. The order is menu, field, panel,
// dialog.
void X11Window::deliverFinished() {
  const std::weak_ptr<bool> alive = alive_;
  std::vector<std::function<void()>> answers;
  if (menu_ && menu_->finished()) {
    answers.push_back(menu_->takeAnswer());
    menu_.reset();
  }
  if (field_ && field_->finished()) {
    answers.push_back(field_->takeAnswer());
    field_.reset();
  }
  if (modal_ && modal_->finished()) {
    answers.push_back(modal_->takeAnswer());
    modal_.reset();
  }
  if (dialog_ && dialog_->finished()) {
    answers.push_back(dialog_->takeAnswer());
    dialog_.reset();
  }
  for (auto& answer : answers) {
    if (answer) answer();
    if (alive.expired()) return;
  }
}

void X11Window::dispatch(XEvent& event) {
  if (event.type == MappingNotify) {
    // Keyboard remaps are applied before anything else sees the event.
    XRefreshKeyboardMapping(&event.xmapping);
    return;
  }
  // The input method sees every event first: a dead key or a key inside a
  // compose sequence is its own.
  if (InputMethod::filter(event)) return;
  if (xembed_.handle(event) || clipboard_.handle(event)) return;
  // A click on a menu, a box or the text field comes between two clicks
  // on the editor: they are no double click.
  if ((menu_ && menu_->handle(event)) || (modal_ && modal_->handle(event)) ||
      (field_ && field_->handle(event))) {
    if (event.type == ButtonPress) forgetClicks();
    return;
  }
  // Events for any other window, for example one already closed, are dropped.
  if (event.xany.window != editor_.window()) return;
  switch (event.type) {
  case Expose:
    editor_.present(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
    break;
  case ButtonPress:
    // While a modal panel is up, pointer events on the editor are ignored.
    if (modal_) break;
    buttonPress(event.xbutton);
    break;
  case ButtonRelease:
    if (modal_) break;
    buttonRelease(event.xbutton);
    break;
  case MotionNotify:
    if (modal_) break;
    motion(event.xmotion);
    break;
  case EnterNotify:
    // Crossings caused by grabs (mode other than NotifyNormal) are ignored. A Leave while a button
    // is held is also ignored, so a drag outside the window goes on.
    if (modal_ || event.xcrossing.mode != NotifyNormal) break;
    lastX_ = event.xcrossing.x;
    lastY_ = event.xcrossing.y;
    graphics_.OnMouseOver(logical(lastX_), logical(lastY_), modifiers(event.xcrossing.state));
    break;
  case LeaveNotify:
    if (modal_ || event.xcrossing.mode != NotifyNormal || buttonsHeld_ != 0) break;
    graphics_.OnMouseOut();
    break;
  case KeyPress:
  case KeyRelease: {
    const IKeyPress key = keyPressOf(event.xkey);
    if (!routeKey(key, event.type == KeyPress)) passKeyToHost(event);
    break;
  }
  default:
    break;
  }
}

// Priority is modal panel, then menu, then text field, then graphics. Widgets swallow key
// releases. Returns false only when the graphics did not use the key.
bool X11Window::routeKey(const IKeyPress& key, bool isDown) {
  if (modal_) {
    if (isDown) modal_->key(key);
    return true;
  }
  if (menu_) {
    if (isDown) menu_->key(key);
    return true;
  }
  if (field_) {
    if (isDown) field_->key(key);
    return true;
  }
  return isDown ? graphics_.OnKeyDown(logical(lastX_), logical(lastY_), key)
                : graphics_.OnKeyUp(logical(lastX_), logical(lastY_), key);
}

// For keys that arrive through the host rather than as X events; answers are delivered here
// because no processEvents follows.
bool X11Window::hostKey(const IKeyPress& key, bool isDown) {
  const std::weak_ptr<bool> alive = alive_;
  const bool used = routeKey(key, isDown);
  if (!alive.expired()) deliverFinished();
  return used;
}

// The event is a copy, retargeted at the parent and sent without propagation.
void X11Window::passKeyToHost(XEvent event) {
  event.xkey.window = parent_;
  XSendEvent(display_, parent_, False, event.type == KeyPress ? KeyPressMask : KeyReleaseMask,
             &event);
}

// A nonzero button decides L and R alone; with 0 they come from the held-button bits in state. Alt
// is read as Mod1.
IMouseMod X11Window::modifiers(unsigned state, int button) const {
  IMouseMod mod;
  mod.L = button == Button1 || (button == 0 && (state & Button1Mask));
  mod.R = button == Button3 || (button == 0 && (state & Button3Mask));
  mod.S = (state & ShiftMask) != 0;
  mod.C = (state & ControlMask) != 0;
  mod.A = (state & Mod1Mask) != 0;
  return mod;
}

void X11Window::buttonPress(XButtonEvent& e) {
  // A click elsewhere ends the edit (the text is delivered first), then
  // acts as usual.
  if (field_ && e.window == editor_.window()) {
    const std::weak_ptr<bool> alive = alive_;
    field_->commit();
    deliverFinished();
    if (alive.expired()) return;
  }
  lastX_ = e.x;
  lastY_ = e.y;
  const float x = logical(e.x), y = logical(e.y);
  // Buttons 4 to 7 are the wheel: 4 and 6 give +1, 5 and 7 give -1. The wheel is ignored while a
  // text field is open.
  if (e.button >= 4 && e.button <= 7) {
    if (field_) return;
    IMouseMod mod = modifiers(e.state);
    // 6 and 7 are the sideways wheel, read as a shifted wheel.
    if (e.button >= 6) mod.S = true;
    graphics_.OnMouseWheel(x, y, mod, (e.button == 4 || e.button == 6) ? 1.f : -1.f);
    return;
  }
  // Only the left and right buttons reach the controls.
  if (e.button != Button1 && e.button != Button3) return;
  xembed_.wantFocus(editor_.window(), e.time);
  // Example: a press at t=1000 and another at t=1300, same button and within 4 px, gives a count
  // of 2 and a double click; a third at t=1500 gives 3, which is odd, so it is a plain mouse down
  // again.
  const bool repeat =
      e.button == static_cast<unsigned>(clickButton_) && e.time - clickTime_ <= kDoubleClickMs &&
      std::abs(e.x - clickX_) <= kClickSlop && std::abs(e.y - clickY_) <= kClickSlop;
  clickCount_ = repeat ? clickCount_ + 1 : 1;
  clickButton_ = static_cast<int>(e.button);
  clickTime_ = e.time;
  clickX_ = e.x;
  clickY_ = e.y;
  // One bit per button: Button1 sets bit 1 (value 2), Button3 sets bit 3 (value 8).
  buttonsHeld_ |= 1u << e.button;
  const IMouseMod mod = modifiers(e.state, static_cast<int>(e.button));
  if (clickCount_ % 2 == 0) {
    graphics_.OnMouseDblClick(x, y, mod);
  } else {
    graphics_.OnMouseDown(x, y, mod);
  }
}

void X11Window::buttonRelease(XButtonEvent& e) {
  if (e.button != Button1 && e.button != Button3) return;
  buttonsHeld_ &= ~(1u << e.button);
  // While the cursor is hidden and locked, the last position stays at the point where it was
  // hidden.
  if (!hidden_ || !locked_) {
    lastX_ = e.x;
    lastY_ = e.y;
  }
  graphics_.OnMouseUp(logical(lastX_), logical(lastY_),
                      modifiers(e.state, static_cast<int>(e.button)));
}

void X11Window::motion(XMotionEvent& e) {
  // The deltas are taken against the position from before this event.
  const int dx = e.x - lastX_, dy = e.y - lastY_;
  if (buttonsHeld_ != 0) {
    // No drags reach the controls while a text field is open.
    if (field_) return;
    const float s = graphics_.GetBackingPixelScale();
    // A press that dragged is no first click: the next press on the same
    // spot (where a held cursor always comes back) starts a new drag.
    if (std::abs(e.x - clickX_) > kClickSlop || std::abs(e.y - clickY_) > kClickSlop) {
      forgetClicks();
    }
    if (hidden_ && locked_) {
      // Back to where the cursor was hidden; the movement counts.
      if (dx == 0 && dy == 0) return;
      XWarpPointer(display_, None, editor_.window(), 0, 0, 0, 0, hideX_, hideY_);
      lastX_ = hideX_;
      lastY_ = hideY_;
    } else {
      lastX_ = e.x;
      lastY_ = e.y;
    }
    // Deltas are divided by the backing pixel scale, while the position goes through logical().
    graphics_.OnMouseDrag(logical(lastX_), logical(lastY_), static_cast<float>(dx) / s,
                          static_cast<float>(dy) / s, modifiers(e.state));
    return;
  }
  lastX_ = e.x;
  lastY_ = e.y;
  graphics_.OnMouseOver(logical(e.x), logical(e.y), modifiers(e.state));
}

// clickButton_ 0 matches no button, so the next press counts as 1.
void X11Window::forgetClicks() {
  clickCount_ = 0;
  clickButton_ = 0;
}

ECursor X11Window::setCursor(ECursor cursor) {
  const ECursor previous = cursor_;
  cursor_ = cursor;
  // While the cursor is hidden, the shape is only remembered and applied when it is shown again.
  if (!hidden_) XDefineCursor(display_, editor_.window(), cursorFor(cursor));
  XFlush(display_);
  return previous;
}

// One cursor per shape, created on first use and freed in close().
Cursor X11Window::cursorFor(ECursor cursor) {
  const unsigned shape = cursorShape(cursor);
  auto it = cursors_.find(shape);
  if (it != cursors_.end()) return it->second;
  const Cursor c = XCreateFontCursor(display_, shape);
  cursors_[shape] = c;
  return c;
}

void X11Window::hideCursor(bool hide, bool lock) {
  if (hide) {
    if (!blankCursor_) {
      char none[1] = {0};
      // A 1x1 zero bitmap as both source and mask makes a cursor that shows nothing. It is created
      // once and reused.
      const Pixmap blank = XCreateBitmapFromData(display_, editor_.window(), none, 1, 1);
      XColor black{};
      blankCursor_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
      XFreePixmap(display_, blank);
    }
    XDefineCursor(display_, editor_.window(), blankCursor_);
    hidden_ = true;
    locked_ = lock;
    hideX_ = lastX_;
    hideY_ = lastY_;
  } else {
    hidden_ = false;
    locked_ = false;
    XDefineCursor(display_, editor_.window(), cursorFor(cursor_));
  }
  XFlush(display_);
}

// The returned surface is a new one; nothing here frees it. The editor image is painted first,
// then 55% black over it.
cairo_surface_t* X11Window::backdrop() {
  cairo_surface_t* copy =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, editor_.width(), editor_.height());
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, editor_.image(), 0, 0);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

} // namespace platform::x11
