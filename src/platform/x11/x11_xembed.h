// The XEmbed protocol on the editor's side: the window says it can be
// embedded (_XEMBED_INFO), hears the embedder's messages (embedded,
// activated, focus in and out) and asks the embedder for the keyboard
// focus instead of taking it, so hosts that route keys through XEmbed give
// them to the editor and its text field.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

class XEmbedClient {
public:
  // The messages of the protocol's version 0.
  enum Message : long {
    kEmbeddedNotify = 0,
    kWindowActivate = 1,
    kWindowDeactivate = 2,
    kRequestFocus = 3,
    kFocusIn = 4,
    kFocusOut = 5,
    kFocusNext = 6,
    kFocusPrev = 7,
    kModalityOn = 10,
    kModalityOff = 11,
  };
  static constexpr long kVersion = 0;
  static constexpr long kMapped = 1; // _XEMBED_INFO flag: map the window

  // Marks window as an XEmbed client whose embedder (until it says
  // otherwise) is parent.
  void attach(Display* display, Window window, Window parent);
  void detach();

  // True when the event was the embedder's message (taken here).
  bool handle(const XEvent& event);

  // The editor wants the keyboard (a click, a text field opening): asks an
  // XEmbed embedder for it, or takes it where the host is none.
  void wantFocus(Window target, Time time);

  bool embedded() const { return embedder_ != 0; }
  bool focused() const { return focused_; }
  bool active() const { return active_; }

private:
  Display* display_ = nullptr;
  Window window_ = 0;
  Window parent_ = 0;
  Window embedder_ = 0; // the embedder that announced itself
  Atom xembed_ = 0;
  bool focused_ = false;
  bool active_ = false;
};

} // namespace platform::x11
