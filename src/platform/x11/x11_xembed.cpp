/*
 * Implements the client side of XEmbed. attach records the connection, the window and the parent
 * as fallback embedder, and publishes _XEMBED_INFO. handle consumes the embedder's ClientMessages
 * to track the embedder, activation and focus. wantFocus either sends a focus request to that
 * embedder or sets the focus directly. detach clears the state, so handle and wantFocus ignore
 * everything until the next attach.
 */
#include "platform/x11/x11_xembed.h"

namespace platform::x11 {

void XEmbedClient::attach(Display* display, Window window, Window parent) {
  display_ = display;
  window_ = window;
  parent_ = parent;
  embedder_ = 0;
  focused_ = false;
  active_ = false;
  // The atom is kept for matching in handle and for tagging focus requests; the info property
  // holds version and flags as two 32-bit items, which Xlib takes from longs.
  xembed_ = XInternAtom(display, "_XEMBED", False);
  const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
  const long value[2] = {kVersion, kMapped};
  XChangeProperty(display, window, info, info, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value), 2);
}

void XEmbedClient::detach() {
  display_ = nullptr;
  window_ = 0;
  parent_ = 0;
  embedder_ = 0;
  focused_ = false;
  active_ = false;
}

// Before attach or after detach display_ is null, so every event passes through untaken.
bool XEmbedClient::handle(const XEvent& event) {
  if (!display_ || event.type != ClientMessage || event.xclient.window != window_ ||
      event.xclient.message_type != xembed_ || event.xclient.format != 32) {
    return false;
  }
  const long* data = event.xclient.data.l;
  switch (data[1]) {
  case kEmbeddedNotify:
    // data[3] is read as the embedder's window; a zero there falls back to the parent, so
    // embedded() turns true either way.
    embedder_ = static_cast<Window>(data[3]) ? static_cast<Window>(data[3]) : parent_;
    break;
  case kWindowActivate:
    active_ = true;
    break;
  case kWindowDeactivate:
    active_ = false;
    break;
  case kFocusIn:
    focused_ = true;
    break;
  case kFocusOut:
    focused_ = false;
    break;
  default:
    break; // focus chains and modality: the editor has nothing to pass on
  }
  return true;
}

void XEmbedClient::wantFocus(Window target, Time time) {
  if (!display_) return;
  // With no announced embedder, the client sets the focus itself; RevertToParent returns focus to
  // the parent if this window goes away.
  if (!embedder_) {
    XSetInputFocus(display_, target, RevertToParent, time);
    return;
  }
  // Same layout that handle reads: time in l[0], message in l[1]. With an empty event mask, X
  // delivers it to the client that created the embedder's window.
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = embedder_;
  request.xclient.message_type = xembed_;
  request.xclient.format = 32;
  request.xclient.data.l[0] = static_cast<long>(time);
  request.xclient.data.l[1] = kRequestFocus;
  XSendEvent(display_, embedder_, False, NoEventMask, &request);
  XFlush(display_);
}

} // namespace platform::x11
