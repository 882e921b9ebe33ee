/*
 * Brings the editor up on X11: it opens its own X connection, creates a 24-bit window under the
 * host's window, draws through Cairo into an image that is copied to that window, and turns X
 * input into calls on the graphics context. X11Platform owns at most one X11Window, made in
 * OpenWindow and destroyed in CloseWindow, and forwards most calls to it. Events arrive through
 * the host's main loop, by the connection's descriptor and by the frame timer, both running
 * processEvents, which dispatches each event and then delivers the answers of finished menus, text
 * fields, modal panels and file dialogs. A shared alive flag lets code whose callbacks may destroy
 * the window return without touching it afterwards.
 */
#include "platform/x11_platform.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "graphics/Graphics.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/x11_window.h"
#include "platform/x11_xembed.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

namespace platform {

using qm::gfx::APIBitmap;
using qm::gfx::ECursor;
using qm::gfx::EFileAction;
using qm::gfx::EMsgBoxResult;
using qm::gfx::EMsgBoxType;
using qm::gfx::IKeyPress;
using qm::gfx::IMouseMod;
using qm::gfx::IPopupMenu;
using qm::gfx::IRECT;
using qm::gfx::IText;
using namespace platform::x11;

namespace {

// X errors are reported to one handler per process. Ours swallows the
// errors of our own connections (a host that destroyed its window before
// closing the editor must not take the process down with it) and hands
// every other one to the handler that was there before.
struct ErrorHandling {
  std::mutex mutex;
  // Connections opened here; X errors raised on these are dropped.
  std::set<Display*> ours;
  // The handler that was in place when ours was first installed.
  XErrorHandler previous = nullptr;
  bool installed = false;
};

// A function-local static, built on first use; C++ makes that first construction thread-safe.
ErrorHandling& errorHandling() {
  static ErrorHandling handling;
  return handling;
}

// The lock is held only for the lookup; the previous handler runs after it is released. For our
// own displays the error is swallowed and 0 returned.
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

// Only the first adopted display installs the handler; later calls just add to the set. The
// handler stays installed after releaseDisplay, which only removes the display so its later errors
// go to the previous handler.
void adoptDisplay(Display* display) {
  ErrorHandling& h = errorHandling();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.ours.insert(display);
  if (!h.installed) {
    h.previous = XSetErrorHandler(onXError);
    h.installed = true;
  }
}

void releaseDisplay(Display* display) {
  ErrorHandling& h = errorHandling();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.ours.erase(display);
}

// Xft.dpi / 96 from the resource database, 1 without one.
float dpiScale(Display* display) {
  // XResourceManagerString gives the RESOURCE_MANAGER text read when the connection opened;
  // without it, or without a parsable database, the scale is 1.
  const char* resources = XResourceManagerString(display);
  if (!resources) return 1.f;
  float scale = 1.f;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (!db) return 1.f;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    const double dpi = std::atof(value.addr);
    // Values outside 48..960 dpi are ignored and leave 1. Example: Xft.dpi 144 gives 1.5, 192
    // gives 2.
    if (dpi >= 48.0 && dpi <= 960.0) scale = static_cast<float>(dpi / 96.0);
  }
  XrmDestroyDatabase(db);
  return scale;
}

// Maps each cursor the graphics layer asks for onto an X font cursor shape; any shape not listed
// gets the arrow. The returned number also keys the cache in cursorFor.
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

// Events the editor window selects: exposure for repainting, buttons, motion and crossings for the
// mouse, keys, and focus changes.
constexpr long kEditorEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                               KeyPressMask | KeyReleaseMask | FocusChangeMask;
// Clicks closer together than this (and within kClickSlop pixels) count up.
constexpr Time kDoubleClickMs = 400;
// Both are compared per axis in device pixels of the editor window, and the time in server
// milliseconds.
constexpr int kClickSlop = 4;

} // namespace

// --- BufferedWindow ----------------------------------------------------------------------

namespace x11 {

// The backing image is copied with XPutImage: Cairo's ARGB32 pixels are
// what a 24-bit TrueColor visual takes as 32-bit pixels, so the window uses
// such a visual (its own colormap when the parent's differs).
bool BufferedWindow::create(Display* display, Window parent, int x, int y, int w, int h,
                            bool overrideRedirect, long eventMask) {
  // Starting with destroy lets create run again on the same object. Sizes are raised to at least
  // 1, since X refuses zero-size windows.
  destroy();
  display_ = display;
  w = std::max(w, 1);
  h = std::max(h, 1);
  // Only a visual with exactly these masks takes Cairo's pixels unchanged; with none, creation
  // fails rather than converting pixels.
  XVisualInfo info{};
  if (!XMatchVisualInfo(display, DefaultScreen(display), 24, TrueColor, &info) ||
      info.red_mask != 0xff0000 || info.green_mask != 0xff00 || info.blue_mask != 0xff) {
    return false;
  }
  XWindowAttributes parentAttributes{};
  if (!XGetWindowAttributes(display, parent, &parentAttributes)) return false;
  XSetWindowAttributes attributes{};
  attributes.event_mask = eventMask;
  attributes.override_redirect = overrideRedirect ? True : False;
  // No background pixmap, so the server doesn't clear exposed parts; the Expose case repaints them
  // with present. NorthWest bit gravity keeps the contents at the top left on resize.
  attributes.background_pixmap = None;
  attributes.bit_gravity = NorthWestGravity;
  attributes.border_pixel = 0;
  unsigned long mask =
      CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBitGravity | CWBorderPixel;
  // A window whose visual differs from its parent's needs a colormap of that visual; it is freed
  // again in destroy.
  if (parentAttributes.visual != info.visual) {
    colormap_ = XCreateColormap(display, parent, info.visual, AllocNone);
    attributes.colormap = colormap_;
    mask |= CWColormap;
  }
  window_ = XCreateWindow(display, parent, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                          0, 24, InputOutput, info.visual, mask, &attributes);
  if (!window_) {
    destroy();
    return false;
  }
  visual_ = info.visual;
  gc_ = XCreateGC(display, window_, 0, nullptr);
  if (!makeImage(w, h)) {
    destroy();
    return false;
  }
  return true;
}

// The new surface is made first and the old one freed only on success, so a failed resize keeps
// the previous image and sizes. A new Cairo image starts cleared.
bool BufferedWindow::makeImage(int w, int h) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  if (image_) cairo_surface_destroy(image_);
  image_ = image;
  width_ = w;
  height_ = h;
  return true;
}

// Frees in reverse order of creation and zeroes each handle, so running it again, or on a partly
// created window, frees nothing twice.
void BufferedWindow::destroy() {
  if (image_) cairo_surface_destroy(image_);
  image_ = nullptr;
  if (gc_ && display_) XFreeGC(display_, gc_);
  gc_ = nullptr;
  if (window_ && display_) XDestroyWindow(display_, window_);
  window_ = 0;
  if (colormap_ && display_) XFreeColormap(display_, colormap_);
  colormap_ = 0;
  width_ = height_ = 0;
}

// Moves and resizes; the image is remade only when the size changed, and is blank until the next
// frame draws.
void BufferedWindow::setGeometry(int x, int y, int w, int h) {
  if (!window_) return;
  w = std::max(w, 1);
  h = std::max(h, 1);
  XMoveResizeWindow(display_, window_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (w != width_ || h != height_) makeImage(w, h);
}

// Unlike setGeometry, does nothing at all when the clamped size is unchanged.
void BufferedWindow::resize(int w, int h) {
  if (!window_) return;
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (w == width_ && h == height_) return;
  XResizeWindow(display_, window_, static_cast<unsigned>(w), static_cast<unsigned>(h));
  makeImage(w, h);
}

// Clamps the rectangle to the image: with a 100x80 image, x 90 and w 30 give w 10; a negative x
// becomes 0 without widening w.
void BufferedWindow::present(int x, int y, int w, int h) {
  if (!window_ || !image_) return;
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = std::min(w, width_ - x);
  h = std::min(h, height_ - y);
  if (w <= 0 || h <= 0) return;
  // The flush makes Cairo's pending drawing land in the pixel data before X reads it. The XImage
  // wraps the whole image with Cairo's stride; XPutImage sends only the clamped rectangle.
  cairo_surface_flush(image_);
  XImage* ximage = XCreateImage(display_, visual_, 24, ZPixmap, 0,
                                reinterpret_cast<char*>(cairo_image_surface_get_data(image_)),
                                static_cast<unsigned>(width_), static_cast<unsigned>(height_), 32,
                                cairo_image_surface_get_stride(image_));
  if (!ximage) return;
  // The pixels are in this machine's byte order; Xlib converts if the
  // server's differs.
  ximage->byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
  XPutImage(display_, window_, gc_, ximage, x, y, x, y, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
  // The data is Cairo's: only the image record goes.
  ximage->data = nullptr;
  XDestroyImage(ximage);
}

// --- Keys -------------------------------------------------------------------------------

void appendUtf8(std::string& out, unsigned c) {
  // Encodes one code point as UTF-8; values at or above 0x110000 append nothing. Example: 0xE9
  // gives C3 A9, 0x20AC gives E2 82 AC.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Steps back over continuation bytes (10xxxxxx) to where the previous character starts; index 0
// stays 0. Example: in "aé" (61 C3 A9), index 3 gives 1.
size_t previousCharacter(const std::string& text, size_t index) {
  if (index == 0) return 0;
  --index;
  while (index > 0 && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) --index;
  return index;
}

// Moves to the start of the next character, capped at text.size(). Example: in "aé", index 1 gives
// 3.
size_t nextCharacter(const std::string& text, size_t index) {
  if (index >= text.size()) return text.size();
  ++index;
  while (index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) ++index;
  return index;
}

// Builds an IKeyPress from an X key event: modifier flags from the event state, a virtual key for
// the editing keys, otherwise the character as UTF-8.
IKeyPress keyPressOf(XKeyEvent& event) {
  char latin1[16] = {};
  KeySym keysym = NoSymbol;
  // Called for the keysym, chosen with the Shift and Lock state applied; the Latin-1 text it
  // writes is not read.
  XLookupString(&event, latin1, sizeof latin1 - 1, &keysym, nullptr);
  IKeyPress key;
  key.S = (event.state & ShiftMask) != 0;
  key.C = (event.state & ControlMask) != 0;
  key.A = (event.state & Mod1Mask) != 0;
  // Keys matched here return with their virtual key and no text.
  switch (keysym) {
  case 0xff08:
    key.VK = qm::gfx::kVK_BACK;
    return key; // BackSpace
  case 0xff09:
    key.VK = qm::gfx::kVK_TAB;
    return key; // Tab
  case 0xff0d:  // Return
  case 0xff8d:
    key.VK = qm::gfx::kVK_RETURN;
    return key; // KP_Enter
  case 0xff1b:
    key.VK = qm::gfx::kVK_ESCAPE;
    return key; // Escape
  case 0xff55:
  case 0xff9a:
    key.VK = qm::gfx::kVK_PRIOR;
    return key;
  case 0xff56:
  case 0xff9b:
    key.VK = qm::gfx::kVK_NEXT;
    return key;
  case 0xff57:
  case 0xff9c:
    key.VK = qm::gfx::kVK_END;
    return key;
  case 0xff50:
  case 0xff95:
    key.VK = qm::gfx::kVK_HOME;
    return key;
  case 0xff51:
  case 0xff96:
    key.VK = qm::gfx::kVK_LEFT;
    return key;
  case 0xff52:
  case 0xff97:
    key.VK = qm::gfx::kVK_UP;
    return key;
  case 0xff53:
  case 0xff98:
    key.VK = qm::gfx::kVK_RIGHT;
    return key;
  case 0xff54:
  case 0xff99:
    key.VK = qm::gfx::kVK_DOWN;
    return key;
  case 0xffff:
  case 0xff9f:
    key.VK = qm::gfx::kVK_DELETE;
    return key;
  default:
    break;
  }
  // The character: Latin-1 keysyms are their code points, Unicode keysyms
  // carry theirs; anything else (modifiers, function keys) has none.
  unsigned codePoint = 0;
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
    codePoint = static_cast<unsigned>(keysym);
  } else if ((keysym & 0xff000000) == 0x01000000) {
    codePoint = static_cast<unsigned>(keysym & 0x00ffffff);
  }
  // Space gets both kVK_SPACE and its text. Example: keysym 0xe9 gives "é"; the Unicode keysym
  // 0x010020ac gives code point 0x20AC, three bytes.
  if (codePoint == 0x20) key.VK = qm::gfx::kVK_SPACE;
  if (codePoint >= 0x20 && codePoint != 0x7f) {
    std::string utf8;
    appendUtf8(utf8, codePoint);
    // At most one byte less than the buffer is copied, so the last byte is never written.
    std::memcpy(key.utf8, utf8.data(), std::min(utf8.size(), sizeof key.utf8 - 1));
  }
  return key;
}

} // namespace x11

// --- The window ---------------------------------------------------------------------

class X11Window {
public:
  // Only stores the references; nothing touches X until open.
  X11Window(qm::gfx::Graphics& graphics, qm::IMainLoop& mainLoop, CairoRenderer& renderer)
      : graphics_(graphics), mainLoop_(mainLoop), renderer_(renderer) {}
  // Closing here releases X and main-loop resources, and destroying alive_ expires the weak copies
  // callbacks hold.
  ~X11Window() { close(); }

  // Opens a private connection (an empty name leaves Xlib's default), takes the scale from
  // Xft.dpi, checks the parent exists, creates the editor at w and h points turned into pixels,
  // marks it for XEmbed, maps it and registers the connection's descriptor. Each failure goes
  // through close, which undoes whatever had been done.
  bool open(const std::string& displayName, Window parent, int w, int h) {
    display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display_) return false;
    // Adopted at once, so errors from the calls below, for instance on a parent already gone, are
    // swallowed instead of reaching the previous handler.
    adoptDisplay(display_);
    dpiScale_ = dpiScale(display_);
    // The screen scale starts as the dpi scale; drawResize may change it later, while
    // screenScale() keeps returning the dpi value.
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
    // The XEmbed info is written before the window is mapped.
    xembed_.attach(display_, editor_.window(), parent_);
    XMapWindow(display_, editor_.window());
    XFlush(display_);
    // The callback drains the connection whenever the server writes to it; a zero handle means the
    // loop refused the descriptor.
    fdHandle_ =
        mainLoop_.AddFileDescriptor(ConnectionNumber(display_), [this] { processEvents(); });
    if (!fdHandle_) {
      close();
      return false;
    }
    return true;
  }

  // Overlays go first, while the display is still open for their windows; then the timer and
  // descriptor, so no callback runs on a closed connection. The early return covers a close before
  // a successful open, or a second close. XSync waits until the server has handled the frees and
  // destroys, so their errors arrive while the display is still in the adopted set.
  void close() {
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
    editor_.destroy();
    for (auto& [shape, cursor] : cursors_) XFreeCursor(display_, cursor);
    cursors_.clear();
    if (blankCursor_) XFreeCursor(display_, blankCursor_);
    blankCursor_ = 0;
    XSync(display_, False);
    releaseDisplay(display_);
    XCloseDisplay(display_);
    display_ = nullptr;
  }

  bool isOpen() const { return display_ != nullptr && editor_.window() != 0; }
  Window window() const { return editor_.window(); }
  float screenScale() const { return dpiScale_; }
  const std::shared_ptr<bool>& alive() const { return alive_; }

  // The widgets reach the connection, the editor window, renderer, current scale and loop through
  // this value.
  Host host() const {
    Host h;
    h.display = display_;
    h.editor = editor_.window();
    h.renderer = &renderer_;
    h.screenScale = screenScale_;
    h.mainLoop = &mainLoop_;
    return h;
  }

  // --- Timer ---
  void startTimer(int fps, std::function<void()> tick) {
    // Any earlier timer is removed first, so at most one runs. Period is 1000/fps ms, at least 1:
    // fps 60 gives 16 ms, fps 0 or below counts as 1 giving 1000 ms, fps 2000 gives 1 ms.
    stopTimer();
    tick_ = std::move(tick);
    const int ms = std::max(1, 1000 / std::max(fps, 1));
    timerHandle_ = mainLoop_.AddTimer(ms, [this] {
      // Xlib may have read events into its queue during another call, so
      // the descriptor stays quiet: each frame looks too.
      const std::weak_ptr<bool> alive = alive_;
      processEvents();
      // If processEvents destroyed the window, stop before touching members. The tick is copied so
      // that stopTimer or startTimer called from inside it, which reset tick_, don't destroy the
      // function while it runs.
      if (alive.expired() || !tick_) return;
      const auto tick = tick_;
      tick();
    });
  }
  void stopTimer() {
    if (timerHandle_) mainLoop_.Remove(timerHandle_);
    timerHandle_ = 0;
    tick_ = nullptr;
  }

  // --- Size and drawing ---
  int pixels(float points) const {
    // Points to device pixels at screenScale_, rounded to nearest: 100 points at 1.5 give 150, 0.5
    // at 1 gives 1.
    return static_cast<int>(std::lround(static_cast<double>(points) * screenScale_));
  }
  void resize(int w, int h) {
    // Window and image take the new size at once; the flush sends the resize even if no frame
    // follows.
    editor_.resize(pixels(static_cast<float>(w)), pixels(static_cast<float>(h)));
    XFlush(display_);
  }
  void drawResize(int w, int h, float screenScale) {
    // The scale is set first so pixels() already uses it for this size. An open modal panel gets
    // the new pixel size and a null backdrop.
    screenScale_ = screenScale;
    editor_.resize(pixels(static_cast<float>(w)), pixels(static_cast<float>(h)));
    if (modal_) modal_->resize(editor_.width(), editor_.height(), nullptr);
  }
  void beginFrame(float pixelScale) {
    // Damage starts empty each frame; clip grows it and endFrame copies only it.
    pixelScale_ = pixelScale;
    damage_ = IRECT();
    renderer_.BeginFrame(editor_.image(), pixelScale);
  }
  void clip(const IRECT& r) {
    // Converts the logical rectangle to pixels and unions it in: 10,10,20,20 at scale 2 becomes
    // 20,20,40,40, and with an earlier 0,0,5,5 the damage is 0,0,40,40.
    const IRECT p(r.L * pixelScale_, r.T * pixelScale_, r.R * pixelScale_, r.B * pixelScale_);
    damage_ = damage_.Empty() ? p : damage_.Union(p);
  }
  void endFrame() {
    renderer_.EndFrame();
    // A frame that set no clip region copies nothing to the window.
    if (damage_.Empty()) return;
    const IRECT d = damage_.GetOutward();
    editor_.present(static_cast<int>(d.L), static_cast<int>(d.T), static_cast<int>(d.W()),
                    static_cast<int>(d.H()));
    XFlush(display_);
  }

  // --- Events ---
  void processEvents() {
    // display_ is checked every turn as well, since a dispatched event can close the window. The
    // weak copy of alive_ tells whether a callback destroyed the window; then no member may be
    // touched.
    if (!display_) return;
    const std::weak_ptr<bool> alive = alive_;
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
    // Requests queued by the handlers are sent before control returns to the loop.
    if (display_) XFlush(display_);
  }

  // Hands over the answers of whatever finished, after its windows are gone.
  void deliverFinished() {
    // Each finished overlay is destroyed before any answer runs, so an answer may open a new one
    // in its place. Answers run in the order menu, text field, modal panel, file dialog; an answer
    // that destroys the window ends the loop.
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

  void dispatch(XEvent& event) {
    // A keyboard mapping change refreshes Xlib's keysym table, used by XLookupString, and goes
    // nowhere else.
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      return;
    }
    // XEmbed messages first, then the overlays in the order menu, modal panel, text field; the
    // first to claim the event keeps it.
    if (xembed_.handle(event)) return;
    // A click on a menu, a box or the text field comes between two clicks
    // on the editor: they are no double click.
    if ((menu_ && menu_->handle(event)) || (modal_ && modal_->handle(event)) ||
        (field_ && field_->handle(event))) {
      if (event.type == ButtonPress) forgetClicks();
      return;
    }
    // Events for any other window that nothing claimed are dropped.
    if (event.xany.window != editor_.window()) return;
    switch (event.type) {
    // Repaints the exposed area from the backing image without redrawing anything.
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
      // Crossings caused by grabs, mode other than NotifyNormal, are ignored.
      if (modal_ || event.xcrossing.mode != NotifyNormal) break;
      lastX_ = event.xcrossing.x;
      lastY_ = event.xcrossing.y;
      graphics_.OnMouseOver(logical(lastX_), logical(lastY_), modifiers(event.xcrossing.state));
      break;
    case LeaveNotify:
      // With a button held the pointer may leave during a drag; the leave isn't reported, so the
      // control keeps the drag.
      if (modal_ || event.xcrossing.mode != NotifyNormal || buttonsHeld_ != 0) break;
      graphics_.OnMouseOut();
      break;
    case KeyPress:
    case KeyRelease: {
      const IKeyPress key = keyPressOf(event.xkey);
      // A key nobody used is sent on to the parent window.
      if (!routeKey(key, event.type == KeyPress)) passKeyToHost(event);
      break;
    }
    default:
      break;
    }
  }

  // A key goes to what is open on top; otherwise to the control under the
  // pointer. False when nothing used it.
  bool routeKey(const IKeyPress& key, bool isDown) {
    // Overlays take every key event, up or down, but only downs are passed to them. Keys for the
    // controls carry the last pointer position in logical points.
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

  // For keys the host forwards: same routing, then finished overlays answer here, since no X event
  // will run deliverFinished for them.
  bool hostKey(const IKeyPress& key, bool isDown) {
    const std::weak_ptr<bool> alive = alive_;
    const bool used = routeKey(key, isDown);
    if (!alive.expired()) deliverFinished();
    return used;
  }

  // The event is a copy, so it can be retargeted; propagation off, it reaches clients selecting
  // key events on the parent.
  void passKeyToHost(XEvent event) {
    event.xkey.window = parent_;
    XSendEvent(display_, parent_, False, event.type == KeyPress ? KeyPressMask : KeyReleaseMask,
               &event);
  }

  // Device pixels to logical points by the backing scale; a scale of 0 or below leaves the value
  // as is. Example: 300 px at 2 give 150.
  float logical(int px) const {
    const float s = graphics_.GetBackingPixelScale();
    return s > 0.f ? static_cast<float>(px) / s : static_cast<float>(px);
  }

  // With a button given, L and R describe that button only; with 0 they come from the held-button
  // bits. X reports the state as it was before the event, so a press or release passes its button.
  IMouseMod modifiers(unsigned state, int button = 0) const {
    IMouseMod mod;
    mod.L = button == Button1 || (button == 0 && (state & Button1Mask));
    mod.R = button == Button3 || (button == 0 && (state & Button3Mask));
    mod.S = (state & ShiftMask) != 0;
    mod.C = (state & ControlMask) != 0;
    mod.A = (state & Mod1Mask) != 0;
    return mod;
  }

  void buttonPress(XButtonEvent& e) {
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
    // Buttons 4 to 7 are wheel steps: 4 and 6 give +1, 5 and 7 give -1. They are ignored while a
    // field is open, and take no focus and count no clicks.
    if (e.button >= 4 && e.button <= 7) {
      if (field_) return;
      IMouseMod mod = modifiers(e.state);
      // 6 and 7 are the sideways wheel, read as a shifted wheel.
      if (e.button >= 6) mod.S = true;
      graphics_.OnMouseWheel(x, y, mod, (e.button == 4 || e.button == 6) ? 1.f : -1.f);
      return;
    }
    // Only the left and right buttons click; any other button does nothing.
    if (e.button != Button1 && e.button != Button3) return;
    xembed_.wantFocus(editor_.window(), e.time);
    // A repeat is the same button as the last counted press, within 400 ms and 4 px per axis:
    // presses at time 1000 and 1300, 2 px apart, give count 2. Time is unsigned, so an older
    // timestamp wraps to a large difference and fails.
    const bool repeat =
        e.button == static_cast<unsigned>(clickButton_) && e.time - clickTime_ <= kDoubleClickMs &&
        std::abs(e.x - clickX_) <= kClickSlop && std::abs(e.y - clickY_) <= kClickSlop;
    clickCount_ = repeat ? clickCount_ + 1 : 1;
    clickButton_ = static_cast<int>(e.button);
    clickTime_ = e.time;
    clickX_ = e.x;
    clickY_ = e.y;
    // One bit per X button number: Button1 sets bit 1, value 2.
    buttonsHeld_ |= 1u << e.button;
    const IMouseMod mod = modifiers(e.state, static_cast<int>(e.button));
    // Even counts are double clicks, odd ones presses: clicks 1, 2, 3, 4 go down, double, down,
    // double.
    if (clickCount_ % 2 == 0) {
      graphics_.OnMouseDblClick(x, y, mod);
    } else {
      graphics_.OnMouseDown(x, y, mod);
    }
  }

  void buttonRelease(XButtonEvent& e) {
    if (e.button != Button1 && e.button != Button3) return;
    buttonsHeld_ &= ~(1u << e.button);
    // With the cursor hidden and locked, the position stays at the hide point, where motion keeps
    // warping the pointer.
    if (!hidden_ || !locked_) {
      lastX_ = e.x;
      lastY_ = e.y;
    }
    graphics_.OnMouseUp(logical(lastX_), logical(lastY_),
                        modifiers(e.state, static_cast<int>(e.button)));
  }

  void motion(XMotionEvent& e) {
    // Deltas against the last known position, taken before lastX_ and lastY_ change.
    const int dx = e.x - lastX_, dy = e.y - lastY_;
    if (buttonsHeld_ != 0) {
      // No drags reach the controls while a text field is open.
      if (field_) return;
      // Drag deltas go out in logical points, divided by the backing scale.
      const float s = graphics_.GetBackingPixelScale();
      // A press that dragged is no first click: the next press on the same
      // spot (where a held cursor always comes back) starts a new drag.
      if (std::abs(e.x - clickX_) > kClickSlop || std::abs(e.y - clickY_) > kClickSlop) {
        forgetClicks();
      }
      // The warp itself brings a motion event at the hide point; with lastX_ and lastY_ already
      // there its deltas are 0 and it is dropped here.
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
      graphics_.OnMouseDrag(logical(lastX_), logical(lastY_), static_cast<float>(dx) / s,
                            static_cast<float>(dy) / s, modifiers(e.state));
      return;
    }
    // With no button held, plain hover in logical points.
    lastX_ = e.x;
    lastY_ = e.y;
    graphics_.OnMouseOver(logical(e.x), logical(e.y), modifiers(e.state));
  }

  // Button 0 matches no real button, so the next press counts as a first click.
  void forgetClicks() {
    clickCount_ = 0;
    clickButton_ = 0;
  }

  // --- Cursor ---
  ECursor setCursor(ECursor cursor) {
    // Remembered even while hidden, so unhiding shows the latest shape. Returns the shape set
    // before.
    const ECursor previous = cursor_;
    cursor_ = cursor;
    if (!hidden_) XDefineCursor(display_, editor_.window(), cursorFor(cursor));
    XFlush(display_);
    return previous;
  }

  // Each font cursor is created once per shape and kept until close frees it.
  Cursor cursorFor(ECursor cursor) {
    const unsigned shape = cursorShape(cursor);
    auto it = cursors_.find(shape);
    if (it != cursors_.end()) return it->second;
    const Cursor c = XCreateFontCursor(display_, shape);
    cursors_[shape] = c;
    return c;
  }

  void hideCursor(bool hide, bool lock) {
    if (hide) {
      // A 1x1 bitmap with a zero bit is both source and mask, so the cursor shows no pixel; it is
      // made once and freed in close.
      if (!blankCursor_) {
        char none[1] = {0};
        const Pixmap blank = XCreateBitmapFromData(display_, editor_.window(), none, 1, 1);
        XColor black{};
        blankCursor_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
        XFreePixmap(display_, blank);
      }
      XDefineCursor(display_, editor_.window(), blankCursor_);
      hidden_ = true;
      locked_ = lock;
      // The hide point is the last known pointer position, where locked motion warps back.
      hideX_ = lastX_;
      hideY_ = lastY_;
    } else {
      hidden_ = false;
      locked_ = false;
      XDefineCursor(display_, editor_.window(), cursorFor(cursor_));
    }
    XFlush(display_);
  }

  // --- What is open on top ---
  std::unique_ptr<MenuSession> menu_;
  std::unique_ptr<TextField> field_;
  std::unique_ptr<ModalPanel> modal_;
  std::unique_ptr<FileDialogProcess> dialog_;

  // A darkened copy of the editor for a modal panel to lie on.
  cairo_surface_t* backdrop() {
    // A new surface: the editor image, then 55% black painted over it. Nothing here keeps or frees
    // it.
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
  int editorWidth() const { return editor_.width(); }
  int editorHeight() const { return editor_.height(); }
  Display* display() const { return display_; }

private:
  qm::gfx::Graphics& graphics_;
  qm::IMainLoop& mainLoop_;
  CairoRenderer& renderer_;
  Display* display_ = nullptr;
  Window parent_ = 0;
  BufferedWindow editor_;
  XEmbedClient xembed_;
  qm::IMainLoop::Handle fdHandle_ = 0;
  qm::IMainLoop::Handle timerHandle_ = 0;
  std::function<void()> tick_;
  float dpiScale_ = 1.f;
  float screenScale_ = 1.f;
  float pixelScale_ = 1.f;
  IRECT damage_;
  int lastX_ = 0, lastY_ = 0;
  unsigned buttonsHeld_ = 0;
  int clickButton_ = 0, clickCount_ = 0, clickX_ = 0, clickY_ = 0;
  Time clickTime_ = 0;
  ECursor cursor_ = ECursor::Arrow;
  std::map<unsigned, Cursor> cursors_;
  Cursor blankCursor_ = 0;
  bool hidden_ = false, locked_ = false;
  int hideX_ = 0, hideY_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- X11Platform ------------------------------------------------------------------------

X11Platform::X11Platform(qm::gfx::Graphics& graphics, qm::IMainLoop* mainLoop, Options options)
    : CairoPlatform(options.resources), graphics_(graphics), mainLoop_(mainLoop),
      options_(std::move(options)) {}

X11Platform::~X11Platform() {
  CloseWindow();
}

std::function<std::unique_ptr<qm::gfx::IGraphicsPlatform>(qm::gfx::Graphics&, qm::IMainLoop*)>
X11Platform::Factory(Options options) {
  // The options are captured by value; each call of the returned function makes a platform with
  // its own copy.
  return [options](qm::gfx::Graphics& graphics,
                   qm::IMainLoop* mainLoop) -> std::unique_ptr<qm::gfx::IGraphicsPlatform> {
    return std::make_unique<X11Platform>(graphics, mainLoop, options);
  };
}

bool X11Platform::OpenWindow(void* parent, int windowWidth, int windowHeight) {
  // A second open while one is up returns true and changes nothing, whatever the parent.
  if (window_) return true;
  // Without the host's loop nothing would ever be drawn or answered.
  if (!parent || !mainLoop_) return false;
  // Kept only once open succeeds; otherwise the unique_ptr destroys it, and its close undoes the
  // partial open.
  auto window = std::make_unique<X11Window>(graphics_, *mainLoop_, renderer_);
  // The host's parent pointer carries an X window id.
  if (!window->open(options_.display, static_cast<Window>(reinterpret_cast<uintptr_t>(parent)),
                    windowWidth, windowHeight)) {
    return false;
  }
  window_ = std::move(window);
  return true;
}

void X11Platform::CloseWindow() {
  // The renderer's frame is ended first, while the image it may draw into still exists.
  renderer_.EndFrame();
  window_.reset();
}

bool X11Platform::WindowIsOpen() const {
  return window_ && window_->isOpen();
}

unsigned long X11Platform::WindowID() const {
  return window_ ? window_->window() : 0;
}

void X11Platform::ProcessEvents() {
  if (window_) window_->processEvents();
}

// These report whether the overlay exists; a finished one counts until deliverFinished destroys
// it.
bool X11Platform::MenuOpen() const {
  return window_ && window_->menu_;
}
bool X11Platform::TextEntryOpen() const {
  return window_ && window_->field_;
}
bool X11Platform::ModalOpen() const {
  return window_ && window_->modal_;
}
bool X11Platform::FileDialogRunning() const {
  return window_ && window_->dialog_;
}

// The open menu's windows as plain ids; empty without a menu.
std::vector<unsigned long> X11Platform::MenuWindows() const {
  std::vector<unsigned long> ids;
  if (window_ && window_->menu_) {
    for (Window w : window_->menu_->windows()) ids.push_back(w);
  }
  return ids;
}

// 1 without a window; otherwise the dpi scale, not the one DrawResize set.
float X11Platform::GetScreenScale() const {
  return window_ ? window_->screenScale() : 1.f;
}

void X11Platform::StartFrameTimer(int fps, std::function<void()> tick) {
  if (window_) window_->startTimer(fps, std::move(tick));
}

void X11Platform::StopFrameTimer() {
  if (window_) window_->stopTimer();
}

void X11Platform::PlatformResize(int windowWidth, int windowHeight) {
  if (window_) window_->resize(windowWidth, windowHeight);
}

void X11Platform::DrawResize(int windowWidth, int windowHeight, float screenScale) {
  if (window_) window_->drawResize(windowWidth, windowHeight, screenScale);
}

void X11Platform::BeginFrame(float pixelScale) {
  if (window_) window_->beginFrame(pixelScale);
}

void X11Platform::EndFrame() {
  if (window_) window_->endFrame();
}

void X11Platform::SetClipRegion(const IRECT& r) {
  // The window tracks damage in pixels; the renderer gets the logical rectangle, even without a
  // window.
  if (window_) window_->clip(r);
  renderer_.SetClipRegion(r);
}

void X11Platform::CreatePopupMenu(const IPopupMenu& menu, const IRECT& viewBounds,
                                  MenuAnswer answer) {
  // Without an answer no menu is opened.
  if (!window_ || !answer) return;
  X11Window& w = *window_;
  // A menu still up is dismissed first.
  if (w.menu_) {
    w.menu_.reset();
  }
  // A field being edited is committed and its answer delivered first; that answer may close the
  // window, hence the check of window_ after it.
  if (w.field_) w.field_->commit();
  w.deliverFinished();
  if (!window_) return;
  // The menu hangs below the control: its left edge and its bottom plus 4 points, in pixels, go to
  // root coordinates, and the control's top goes too. Example: L 10, B 50, T 30 at scale 2 give
  // window point (20, 108) and top 60.
  const float s = w.host().screenScale;
  int rootX = 0, rootY = 0, rootTop = 0;
  Window child = 0;
  XTranslateCoordinates(w.display(), w.window(), DefaultRootWindow(w.display()),
                        static_cast<int>(std::floor(viewBounds.L * s)),
                        static_cast<int>(std::ceil((viewBounds.B + 4.f) * s)), &rootX, &rootY,
                        &child);
  int ignored = 0;
  XTranslateCoordinates(w.display(), w.window(), DefaultRootWindow(w.display()), 0,
                        static_cast<int>(std::floor(viewBounds.T * s)), &ignored, &rootTop, &child);
  w.menu_ = std::make_unique<MenuSession>(w.host(), menu, rootX, rootY, rootTop, std::move(answer));
  XFlush(w.display());
}

void X11Platform::CreateTextEntry(const qm::IParam* param, const IText& style,
                                  const IRECT& viewBounds, int length, const char* str,
                                  TextAnswer answer) {
  // An open field is never replaced; the call is then ignored.
  if (!window_ || window_->field_ || !answer) return;
  X11Window& w = *window_;
  const float s = w.host().screenScale;
  // The field covers the control in pixels, rounding outward: L 10.3, T 5, R 40.2, B 25 at scale 1
  // give x 10, y 5, width 31, height 20.
  const int x = static_cast<int>(std::floor(viewBounds.L * s));
  const int y = static_cast<int>(std::floor(viewBounds.T * s));
  const int r = static_cast<int>(std::ceil(viewBounds.R * s));
  const int b = static_cast<int>(std::ceil(viewBounds.B * s));
  TextField::Filter filter;
  // With a parameter the filter is enabled, marked integer for any type but kTypeDouble, and given
  // length as maxLength; without one it stays as constructed.
  if (param) {
    filter.enabled = true;
    filter.integer = param->Type() != qm::IParam::kTypeDouble;
    filter.maxLength = length;
  }
  // The answer gets the text as a C string; the field's second argument is dropped.
  w.field_ = std::make_unique<TextField>(
      w.host(), w.window(), x, y, r - x, b - y, style, graphics_.GetDrawScale(), str ? str : "",
      filter, false,
      [answer = std::move(answer)](const std::string& text, bool) { answer(text.c_str()); });
}

void X11Platform::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                 MsgBoxAnswer answer) {
  // A box while another is open, or with no window, answers Cancel at once.
  if (!window_ || window_->modal_) {
    if (answer) answer(EMsgBoxResult::Cancel);
    return;
  }
  X11Window& w = *window_;
  if (w.field_) w.field_->commit();
  std::vector<ModalPanel::Button> buttons;
  // A type not listed leaves the panel with no buttons.
  switch (type) {
  case EMsgBoxType::OK:
    buttons = {{"OK", EMsgBoxResult::OK}};
    break;
  case EMsgBoxType::OKCancel:
    buttons = {{"OK", EMsgBoxResult::OK}, {"Cancel", EMsgBoxResult::Cancel}};
    break;
  case EMsgBoxType::YesNo:
    buttons = {{"Yes", EMsgBoxResult::Yes}, {"No", EMsgBoxResult::No}};
    break;
  case EMsgBoxType::YesNoCancel:
    buttons = {
        {"Yes", EMsgBoxResult::Yes}, {"No", EMsgBoxResult::No}, {"Cancel", EMsgBoxResult::Cancel}};
    break;
  }
  w.modal_ = std::make_unique<ModalPanel>(
      w.host(), w.editorWidth(), w.editorHeight(), w.backdrop(), text ? text : "",
      caption ? caption : "", std::move(buttons), false, "",
      [answer = std::move(answer)](EMsgBoxResult result, const std::string&) {
        if (answer) answer(result);
      });
  // Delivers the answer of the field committed above; the new panel answers only once it is
  // finished.
  w.deliverFinished();
}

namespace {
std::string folderOf(const std::string& path) {
  // Everything before the last slash: "/a/b.txt" gives "/a", "/b" gives "/", "b" gives "".
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}
} // namespace

void X11Platform::PromptForFile(EFileAction action, const char* folder, const char* fileName,
                                const char* ext, FileAnswer answer) {
  if (!answer) return;
  // With no window or a panel or dialog already up, an empty path and folder are answered at once.
  if (!window_ || window_->modal_ || window_->dialog_) {
    answer("", "");
    return;
  }
  X11Window& w = *window_;
  if (w.field_) w.field_->commit();
  const std::string dir = folder ? folder : "";
  const std::string name = fileName ? fileName : "";
  const std::string extension = ext ? ext : "";
  // The folder is taken from the chosen path; an empty path gives an empty folder.
  auto deliver = [answer](const std::string& path) {
    answer(path, path.empty() ? std::string() : folderOf(path));
  };
  // A dialog program that is found and starts is kept in dialog_ and answers through
  // deliverFinished once it reports finished.
  const std::string program = FileDialogProcess::findProgram();
  if (!program.empty()) {
    auto dialog = std::make_unique<FileDialogProcess>();
    if (dialog->start(program, action, dir, name, extension, mainLoop_, deliver)) {
      w.dialog_ = std::move(dialog);
      return;
    }
  }
  // Neither program: the path typed into the editor itself.
  std::string proposed = dir;
  // Folder, a slash if it lacks one, then the name: "/tmp" and "a.txt" give "/tmp/a.txt".
  if (!proposed.empty() && proposed.back() != '/') proposed += '/';
  proposed += name;
  const std::string headline = action == EFileAction::Save ? "Save file" : "Open file";
  std::string caption = "Type the full path of the file";
  if (!extension.empty()) caption += " (." + extension + ")";
  caption += ", then press Return.";
  w.modal_ = std::make_unique<ModalPanel>(
      w.host(), w.editorWidth(), w.editorHeight(), w.backdrop(), headline, caption,
      std::vector<ModalPanel::Button>{{"OK", EMsgBoxResult::OK}, {"Cancel", EMsgBoxResult::Cancel}},
      true, proposed, [deliver, extension, action](EMsgBoxResult result, const std::string& entry) {
        std::string path = result == EMsgBoxResult::OK ? entry : std::string();
        // On save the extension is added unless the path already ends with it, compared without
        // case: "song.WAV" with "wav" is kept, "song" becomes "song.wav".
        if (!path.empty() && action == EFileAction::Save && !extension.empty()) {
          const std::string suffix = "." + extension;
          if (path.size() < suffix.size() ||
              strcasecmp(path.c_str() + path.size() - suffix.size(), suffix.c_str()) != 0) {
            path += suffix;
          }
        }
        // A folder, or nothing after the last slash, is no file.
        std::error_code ignored;
        // Errors from the filesystem check are ignored, so a path that can't be checked counts as
        // a file.
        if (!path.empty() && (path.back() == '/' || std::filesystem::is_directory(path, ignored))) {
          path.clear();
        }
        deliver(path);
      });
}

ECursor X11Platform::SetMouseCursor(ECursor cursor) {
  // Without a window nothing changes and Arrow is returned.
  return window_ ? window_->setCursor(cursor) : ECursor::Arrow;
}

void X11Platform::HideMouseCursor(bool hide, bool lock) {
  if (window_) window_->hideCursor(hide, lock);
}

bool X11Platform::OpenURL(const char* url) {
  // A null url fails without starting anything.
  return url && openUrlDetached(url);
}

bool X11Platform::OnHostKey(const IKeyPress& key, bool isDown) {
  // False without a window, so the host keeps the key.
  return window_ && window_->hostKey(key, isDown);
}

} // namespace platform
