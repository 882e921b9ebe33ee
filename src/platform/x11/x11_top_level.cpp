/*
 * Implements X11TopLevel behind a private Impl. open connects to the display and creates and maps
 * a child of the root with size hints, WM_CLASS, a UTF-8 title and an icon, then registers the
 * connection's descriptor with the main loop. From then on the main loop calls processEvents,
 * which drains the queue and turns resizes, the window manager's delete request, focus loss and
 * keys into the owner's callbacks. close undoes open and also runs from the destructor, so the
 * registration, the window and the connection go away together; the public methods only forward to
 * Impl.
 */
#include "platform/x11/x11_top_level.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace platform {

class X11TopLevel::Impl {
public:
  explicit Impl(X11TopLevel& owner) : owner_(owner) {}
  ~Impl() { close(); }

  bool open(const Options& options, qm::IMainLoop& mainLoop) {
    // An empty display string passes nullptr, so Xlib uses $DISPLAY.
    display_ = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
    if (!display_) return false;
    const int screen = DefaultScreen(display_);
    // Clamped to at least 1 because X rejects windows with a zero side; width 0 becomes 1.
    width_ = std::max(options.width, 1);
    height_ = std::max(options.height, 1);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, screen);
    // Only structure, key and focus events are selected; no pointer or expose events are asked
    // for.
    attributes.event_mask = StructureNotifyMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
    window_ =
        XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    if (!window_) {
      close();
      return false;
    }
    setHints(options);
    setTitle(options.title);
    setIcon(options);
    // With WM_DELETE_WINDOW registered, the close button sends a ClientMessage instead of cutting
    // the connection, and handle turns it into onCloseRequest.
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display_, window_, &deleteWindow_, 1);
    XMapWindow(display_, window_);
    // Flushed because the main loop wakes only on incoming data, so queued requests such as the
    // map would otherwise wait.
    XFlush(display_);
    mainLoop_ = &mainLoop;
    fdHandle_ = mainLoop.AddFileDescriptor(ConnectionNumber(display_), [this] { processEvents(); });
    // close destroys the window and the connection here, keeping open's promise that nothing is
    // left open on failure.
    if (!fdHandle_) {
      close();
      return false;
    }
    return true;
  }

  void close() {
    // Each step checks and clears its own member, so close can run twice, once by the owner and
    // again from the destructor, without repeating any release.
    if (fdHandle_ && mainLoop_) mainLoop_->Remove(fdHandle_);
    fdHandle_ = 0;
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    window_ = 0;
    XCloseDisplay(display_);
    display_ = nullptr;
  }

  bool isOpen() const { return window_ != 0; }
  Window window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }

  void resize(int w, int h) {
    // Only a request to the server: width_ and height_ change when the ConfigureNotify arrives.
    if (!display_ || w <= 0 || h <= 0) return;
    XResizeWindow(display_, window_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(display_);
  }

  void setTitle(const std::string& title) {
    if (!display_) return;
    // Sets both the plain WM_NAME and _NET_WM_NAME typed UTF8_STRING with the same bytes.
    XStoreName(display_, window_, title.c_str());
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XFlush(display_);
  }

private:
  void setHints(const Options& options) {
    XSizeHints* size = XAllocSizeHints();
    if (size) {
      size->flags = PSize;
      size->width = width_;
      size->height = height_;
      // Each limit is set only when both sides are positive; a 0 on either side leaves that hint
      // off.
      if (options.minWidth > 0 && options.minHeight > 0) {
        size->flags |= PMinSize;
        size->min_width = options.minWidth;
        size->min_height = options.minHeight;
      }
      if (options.maxWidth > 0 && options.maxHeight > 0) {
        size->flags |= PMaxSize;
        size->max_width = options.maxWidth;
        size->max_height = options.maxHeight;
      }
      if (options.aspectWidth > 0 && options.aspectHeight > 0) {
        size->flags |= PAspect;
        // Equal minimum and maximum aspects pin the ratio, so 16 by 9 lets the user resize only
        // along 16:9.
        size->min_aspect.x = size->max_aspect.x = options.aspectWidth;
        size->min_aspect.y = size->max_aspect.y = options.aspectHeight;
      }
      XSetWMNormalHints(display_, window_, size);
      XFree(size);
    }
    if (XClassHint* hint = XAllocClassHint()) {
      // Copies are made because XClassHint takes non-const char pointers; res_name and res_class
      // both get className.
      std::string name = options.className, className = options.className;
      hint->res_name = name.data();
      hint->res_class = className.data();
      XSetClassHint(display_, window_, hint);
      XFree(hint);
    }
  }

  void setIcon(const Options& options) {
    const size_t n =
        static_cast<size_t>(options.iconWidth) * static_cast<size_t>(options.iconHeight);
    // The icon is skipped unless the pixel count is exactly width times height; 32 by 32 needs
    // 1024 pixels.
    if (n == 0 || options.iconPixels.size() != n) return;
    // The property's 32-bit items travel as longs.
    std::vector<unsigned long> data;
    // Two header items, width and height, come before the pixels.
    data.reserve(n + 2);
    data.push_back(static_cast<unsigned long>(options.iconWidth));
    data.push_back(static_cast<unsigned long>(options.iconHeight));
    for (uint32_t pixel : options.iconPixels) data.push_back(pixel);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_ICON", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
  }

  void processEvents() {
    // XPending flushes and reads everything that has arrived, so one wake-up from the main loop
    // handles every queued event.
    while (display_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
  }

  void handle(XEvent& event) {
    switch (event.type) {
    case ConfigureNotify:
      // ConfigureNotify also reports moves; onResized fires only when the size changed.
      if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
        if (owner_.onResized) owner_.onResized(width_, height_);
      }
      break;
    case ClientMessage:
      if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_ && owner_.onCloseRequest)
        owner_.onCloseRequest();
      break;
    case FocusOut:
      if (owner_.onFocusLost) owner_.onFocusLost();
      break;
    case KeyPress:
    case KeyRelease:
      key(event);
      break;
    default:
      break;
    }
  }

  void key(XEvent& event) {
    const bool down = event.type == KeyPress;
    // The keyboard's repeat comes as a release and a press at one time.
    if (!down && XEventsQueued(display_, QueuedAfterReading) > 0) {
      // QueuedAfterReading also reads what is waiting on the socket, so a press already sent is
      // seen. A press with the same keycode and time is consumed and the release dropped, so a
      // held key reports one down and one up.
      XEvent next;
      XPeekEvent(display_, &next);
      if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
          next.xkey.time == event.xkey.time) {
        XNextEvent(display_, &next);
        return;
      }
    }
    Key k;
    // Index 0 gives the unshifted keysym, so Shift+a reports the same key as a.
    k.keysym = XLookupKeysym(&event.xkey, 0);
    k.down = down;
    if (owner_.onKey) owner_.onKey(k);
  }

  X11TopLevel& owner_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom deleteWindow_ = 0;
  int width_ = 0, height_ = 0;
  qm::IMainLoop* mainLoop_ = nullptr;
  // 0 means the descriptor is not registered.
  qm::IMainLoop::Handle fdHandle_ = 0;
};

X11TopLevel::X11TopLevel() : impl_(std::make_unique<Impl>(*this)) {}
X11TopLevel::~X11TopLevel() = default;

bool X11TopLevel::open(const Options& options, qm::IMainLoop& mainLoop) {
  return impl_->open(options, mainLoop);
}
void X11TopLevel::close() {
  impl_->close();
}
bool X11TopLevel::isOpen() const {
  return impl_->isOpen();
}
unsigned long X11TopLevel::window() const {
  return impl_->window();
}
int X11TopLevel::width() const {
  return impl_->width();
}
int X11TopLevel::height() const {
  return impl_->height();
}
void X11TopLevel::resize(int width, int height) {
  impl_->resize(width, height);
}
void X11TopLevel::setTitle(const std::string& title) {
  impl_->setTitle(title);
}

} // namespace platform
