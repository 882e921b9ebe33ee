/*
 * Turns X key events into IKeyPress values and steps a byte index over UTF-8 characters.
 * keyPressOf reads the modifier state, maps editing and navigation keysyms to virtual keys, and
 * otherwise derives the key's character from its keysym and stores it as UTF-8. previousCharacter
 * and nextCharacter skip continuation bytes, so the text field's edits never split a multi-byte
 * character.
 */
#include "platform/x11/x11_keys.h"

#include <algorithm>
#include <cstring>

#include "framework/utf.h"

#include <X11/Xutil.h>

namespace platform::x11 {

using qm::gfx::IKeyPress;

// The index walks back past bytes of the form 10xxxxxx. For "aé" (bytes 'a', 0xC3, 0xA9), index 3
// steps to 2, which is a continuation byte, and stops at 1. Index 0 stays 0.
size_t previousCharacter(const std::string& text, size_t index) {
  if (index == 0) return 0;
  --index;
  while (index > 0 && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) --index;
  return index;
}

// An index at or past the end returns text.size(). For "aé", index 1 steps to 2, a continuation
// byte, and ends at 3.
size_t nextCharacter(const std::string& text, size_t index) {
  if (index >= text.size()) return text.size();
  ++index;
  while (index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) ++index;
  return index;
}

IKeyPress keyPressOf(XKeyEvent& event) {
  char latin1[16] = {};
  KeySym keysym = NoSymbol;
  // XLookupString is called only for the keysym; the Latin-1 text it writes is not used.
  XLookupString(&event, latin1, sizeof latin1 - 1, &keysym, nullptr);
  IKeyPress key;
  // The modifier flags are set before the switch, so the editing keys carry them too.
  key.S = (event.state & ShiftMask) != 0;
  key.C = (event.state & ControlMask) != 0;
  key.A = (event.state & Mod1Mask) != 0;
  // Each case returns at once, so these keys get a VK but no utf8 text. Where two keysyms share a
  // case, both map to the same VK.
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
  // Space is the only character key that also gets a VK, and it still gets its text below.
  if (codePoint == 0x20) key.VK = qm::gfx::kVK_SPACE;
  // Control characters below 0x20, DEL, and values beyond the Unicode range produce no text.
  if (codePoint >= 0x20 && codePoint != 0x7f && codePoint <= 0x10FFFF) {
    std::string utf8;
    qm::appendUtf8(utf8, codePoint);
    // At most sizeof key.utf8 - 1 bytes are copied, which leaves the last byte untouched.
    std::memcpy(key.utf8, utf8.data(), std::min(utf8.size(), sizeof key.utf8 - 1));
  }
  return key;
}

} // namespace platform::x11
