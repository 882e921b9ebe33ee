// The locale's X input method for the text field: dead keys, compose
// sequences and the input servers of non-Latin scripts. One input context on
// the editor's window, pointed at the text field while it is open and
// focused. Where no input method opens (no locale support, a server that is
// gone), the field reads keys as plain keysyms.
#pragma once

#include <string>

// Xlib comes through the widgets' header, after our own headers.
#include "platform/x11/x11_widgets.h"

namespace platform::x11 {

// What a key press typed: the key (for editing keys and shortcuts) and the
// text it committed, which an input method may make longer than one
// character.
struct TypedKey {
  qm::gfx::IKeyPress key;
  std::string text;
};

class InputMethod {
public:
  InputMethod() = default;
  ~InputMethod() { close(); }
  InputMethod(const InputMethod&) = delete;
  InputMethod& operator=(const InputMethod&) = delete;

  // Opens the locale's input method for the editor's window: the one the
  // user's XMODIFIERS names, else Xlib's own (dead keys, Compose). False,
  // leaving none, when neither opens.
  bool open(Display* display, Window editor);
  void close();
  bool isOpen() const { return context_ != nullptr; }

  // The text field's window takes the input; the event mask the method
  // needs on it is added. focus/unfocus follow the field's keyboard focus;
  // release hands the context back to the editor's window.
  void attach(Window field);
  void focus();
  void unfocus();
  void release(Window field);

  // True for an event the input method took (a dead key, a key inside a
  // compose sequence, its own protocol): nobody else handles it.
  static bool filter(XEvent& event);

  // The key and the text a key press typed, through the input context when
  // there is one.
  TypedKey lookup(XKeyEvent& event) const;

private:
  static void destroyed(XIM method, XPointer self, XPointer);

  Display* display_ = nullptr;
  Window editor_ = 0;
  Window focusWindow_ = 0;
  XIM method_ = nullptr;
  XIC context_ = nullptr;
};

} // namespace platform::x11
