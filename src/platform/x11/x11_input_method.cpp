#include "platform/x11/x11_input_method.h"

#include <vector>

#include "framework/utf.h"

#include "platform/x11/x11_keys.h"

#include <X11/Xutil.h>

namespace platform::x11 {

namespace {
// Xlib's own input method: dead keys and the locale's Compose table, no server.
constexpr const char* kBuiltInMethod = "@im=none";
constexpr int kShortText = 64;
} // namespace

bool InputMethod::open(Display* display, Window editor) {
  close();
  display_ = display;
  editor_ = editor;
  focusWindow_ = editor;
  if (!XSupportsLocale()) return false;
  // The modifiers are the process's: the host's are put back afterwards.
  const char* hosts = XSetLocaleModifiers(nullptr);
  const std::string previous = hosts ? hosts : "";
  // The modifiers of the user's XMODIFIERS; a named server that does not
  // answer leaves Xlib's own method.
  if (XSetLocaleModifiers("")) method_ = XOpenIM(display, nullptr, nullptr, nullptr);
  if (!method_ && XSetLocaleModifiers(kBuiltInMethod))
    method_ = XOpenIM(display, nullptr, nullptr, nullptr);
  if (hosts) XSetLocaleModifiers(previous.c_str());
  if (!method_) return false;
  // A server that quits takes its method with it: forget both then.
  XIMCallback onDestroy{reinterpret_cast<XPointer>(this), &InputMethod::destroyed};
  XSetIMValues(method_, XNDestroyCallback, &onDestroy, nullptr);
  context_ = XCreateIC(method_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                       editor, XNFocusWindow, editor, nullptr);
  if (!context_) {
    XCloseIM(method_);
    method_ = nullptr;
    return false;
  }
  return true;
}

void InputMethod::close() {
  if (context_) XDestroyIC(context_);
  if (method_) XCloseIM(method_);
  context_ = nullptr;
  method_ = nullptr;
}

void InputMethod::destroyed(XIM, XPointer self, XPointer) {
  auto* method = reinterpret_cast<InputMethod*>(self);
  // The server's resources are gone with it; nothing is left to free.
  method->context_ = nullptr;
  method->method_ = nullptr;
}

void InputMethod::attach(Window field) {
  if (!context_) return;
  focusWindow_ = field;
  XSetICValues(context_, XNFocusWindow, field, nullptr);
  long wanted = 0;
  if (!XGetICValues(context_, XNFilterEvents, &wanted, nullptr) && wanted) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, field, &attributes))
      XSelectInput(display_, field, attributes.your_event_mask | wanted);
  }
}

void InputMethod::focus() {
  if (context_) XSetICFocus(context_);
}

void InputMethod::unfocus() {
  if (context_) XUnsetICFocus(context_);
}

void InputMethod::release(Window field) {
  if (!context_ || focusWindow_ != field) return;
  XUnsetICFocus(context_);
  // A sequence begun in the field does not carry over to the next one.
  XFree(Xutf8ResetIC(context_));
  focusWindow_ = editor_;
  XSetICValues(context_, XNFocusWindow, editor_, nullptr);
}

bool InputMethod::filter(XEvent& event) {
  return XFilterEvent(&event, 0) == True;
}

TypedKey InputMethod::lookup(XKeyEvent& event) const {
  TypedKey typed;
  typed.key = keyPressOf(event);
  if (!context_ || event.type != KeyPress) return typed;
  std::vector<char> text(kShortText);
  KeySym keysym = NoSymbol;
  Status status = 0;
  int length = Xutf8LookupString(context_, &event, text.data(), static_cast<int>(text.size()),
                                 &keysym, &status);
  if (status == XBufferOverflow) {
    text.resize(static_cast<size_t>(length));
    length = Xutf8LookupString(context_, &event, text.data(), static_cast<int>(text.size()),
                               &keysym, &status);
  }
  if ((status == XLookupChars || status == XLookupBoth) && length > 0)
    typed.text.assign(text.data(), static_cast<size_t>(length));
  // Xlib hands Unicode keysyms below U+0100 over in Latin-1 whatever the
  // locale: text that is no UTF-8 is the key's own character.
  if (qm::toUtf8(qm::toUtf16(typed.text)) != typed.text) typed.text = typed.key.utf8;
  return typed;
}

} // namespace platform::x11
