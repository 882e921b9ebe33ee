/*
 * Keeps an X window paired with a Cairo ARGB32 image surface of the same size, so drawing goes
 * into the image and present copies rectangles of it to the window. create builds the window, then
 * the GC, then the image, and tears everything down again if any step fails. setGeometry and
 * resize make a new image whenever the size changes. destroy frees every handle, so create can be
 * called again on the same object.
 */
#include <algorithm>

#include "platform/x11/x11_widgets.h"

#include <X11/Xutil.h>

namespace platform::x11 {

// The backing image is copied with XPutImage: Cairo's ARGB32 pixels are
// what a 24-bit TrueColor visual takes as 32-bit pixels, so the window uses
// such a visual (its own colormap when the parent's differs).
bool BufferedWindow::create(Display* display, Window parent, int x, int y, int w, int h,
                            bool overrideRedirect, long eventMask) {
  // Calling create on an object that already has a window first releases the old window, GC,
  // colormap and image instead of leaking them.
  destroy();
  display_ = display;
  // Sizes below one pixel are raised to 1, because X rejects zero-sized windows.
  w = std::max(w, 1);
  h = std::max(h, 1);
  XVisualInfo info{};
  // Only a 24-bit TrueColor visual with this mask layout is accepted. Any other result fails here,
  // before anything is allocated.
  if (!XMatchVisualInfo(display, DefaultScreen(display), 24, TrueColor, &info) ||
      info.red_mask != 0xff0000 || info.green_mask != 0xff00 || info.blue_mask != 0xff) {
    return false;
  }
  XWindowAttributes parentAttributes{};
  // The parent's attributes are read only to compare its visual with the chosen one.
  if (!XGetWindowAttributes(display, parent, &parentAttributes)) return false;
  XSetWindowAttributes attributes{};
  attributes.event_mask = eventMask;
  attributes.override_redirect = overrideRedirect ? True : False;
  // With no background pixmap the server does not clear exposed areas. present repaints them from
  // the image when Expose arrives.
  attributes.background_pixmap = None;
  attributes.bit_gravity = NorthWestGravity;
  attributes.border_pixel = 0;
  unsigned long mask =
      CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBitGravity | CWBorderPixel;
  // A window whose visual differs from its parent's needs a colormap of that visual, or
  // XCreateWindow fails with BadMatch. destroy frees this colormap.
  if (parentAttributes.visual != info.visual) {
    colormap_ = XCreateColormap(display, parent, info.visual, AllocNone);
    attributes.colormap = colormap_;
    mask |= CWColormap;
  }
  window_ = XCreateWindow(display, parent, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                          0, 24, InputOutput, info.visual, mask, &attributes);
  // destroy also frees the colormap made above when the window could not be created.
  if (!window_) {
    destroy();
    return false;
  }
  visual_ = info.visual;
  // A default GC is enough here, since present uses it only for XPutImage.
  gc_ = XCreateGC(display, window_, 0, nullptr);
  // A failed image also destroys the window, so create leaves either everything or nothing.
  if (!makeImage(w, h)) {
    destroy();
    return false;
  }
  return true;
}

// The new surface is made before the old one is destroyed. On failure the old image, width_ and
// height_ stay as they were. The new surface holds none of the old pixels, so the caller must
// redraw.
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

// The handles are freed image, GC, window, colormap, and each is reset, so a second call does
// nothing. display_ is kept.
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

// The window is moved on every call, but a new image is made only when the clamped size differs
// from the current one.
void BufferedWindow::setGeometry(int x, int y, int w, int h) {
  if (!window_) return;
  w = std::max(w, 1);
  h = std::max(h, 1);
  XMoveResizeWindow(display_, window_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (w != width_ || h != height_) makeImage(w, h);
}

void BufferedWindow::resize(int w, int h) {
  if (!window_) return;
  w = std::max(w, 1);
  h = std::max(h, 1);
  // An unchanged size returns before any X request is sent.
  if (w == width_ && h == height_) return;
  XResizeWindow(display_, window_, static_cast<unsigned>(w), static_cast<unsigned>(h));
  makeImage(w, h);
}

// The rectangle is clipped to the image. For example, with width_ 200, x 150 and w 100, w becomes
// 50. A negative x is raised to 0 without shrinking w, and the min below then caps it.
void BufferedWindow::present(int x, int y, int w, int h) {
  if (!window_ || !image_) return;
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = std::min(w, width_ - x);
  h = std::min(h, height_ - y);
  if (w <= 0 || h <= 0) return;
  // The flush makes Cairo write any pending drawing into the pixel data before X reads it.
  cairo_surface_flush(image_);
  // The XImage wraps Cairo's whole buffer with Cairo's stride and 32 bits per pixel. XPutImage
  // then sends only the clipped sub-rectangle.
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
  // With data set to null, XDestroyImage frees only the record.
  XDestroyImage(ximage);
}

} // namespace platform::x11
