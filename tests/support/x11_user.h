// A user at an X display, for the window tests: presses, drags and keys
// through XTest, and the pixels of a window read back with XGetImage. The
// tests run under tests/support/with_xvfb.sh; without a display they skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace x11_test {

// Skips the calling test when there is no display to talk to.
#define HALVORA_NEED_DISPLAY(user)                                                                 \
  do {                                                                                             \
    if (!(user).display()) GTEST_SKIP() << "no X display (Xvfb missing?)";                         \
  } while (0)

class User {
public:
  User() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    display_ = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
  }
  ~User() {
    if (!display_) return;
    for (const auto& [code, original] : remapped_) {
      XChangeKeyboardMapping(display_, code, 1, const_cast<KeySym*>(&original), 1);
    }
    XSync(display_, False);
    XCloseDisplay(display_);
  }
  User(const User&) = delete;
  User& operator=(const User&) = delete;

  Display* display() const { return display_; }

  // --- The pointer, in root coordinates ---
  void moveTo(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
  }
  void press(unsigned button = 1) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XSync(display_, False);
  }
  void release(unsigned button = 1) {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
  }
  void click(int x, int y, unsigned button = 1) {
    moveTo(x, y);
    press(button);
    release(button);
  }
  // Where (x, y) of window lies on the root.
  void toRoot(Window window, int x, int y, int& rootX, int& rootY) const {
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
  }
  void clickIn(Window window, int x, int y, unsigned button = 1) {
    int rx = 0, ry = 0;
    toRoot(window, x, y, rx, ry);
    click(rx, ry, button);
  }
  void moveIn(Window window, int x, int y) {
    int rx = 0, ry = 0;
    toRoot(window, x, y, rx, ry);
    moveTo(rx, ry);
  }

  // --- Keys ---
  // Presses and releases the key of keysym (mapped onto a spare key code
  // when no key has it), with shift when asked.
  void key(KeySym keysym, bool shift = false, bool control = false) {
    const KeyCode code = codeFor(keysym);
    // A keysym on the shifted level of its key needs shift.
    if (XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
        XkbKeycodeToKeysym(display_, code, 0, 1) == keysym) {
      shift = true;
    }
    const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
    const KeyCode controlCode = XKeysymToKeycode(display_, XK_Control_L);
    if (control) XTestFakeKeyEvent(display_, controlCode, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
    if (control) XTestFakeKeyEvent(display_, controlCode, False, CurrentTime);
    XSync(display_, False);
  }
  // Types UTF-8 text, one Unicode keysym per character.
  void type(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
      unsigned c = static_cast<unsigned char>(utf8[i]);
      int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
      c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
      ++i;
      for (; extra > 0 && i < utf8.size(); --extra, ++i) {
        c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
      }
      key(c < 0x80 ? static_cast<KeySym>(c) : static_cast<KeySym>(0x01000000 | c));
    }
  }

  // --- Windows ---
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry geometry(Window window) const {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, window, &a);
    Geometry g;
    toRoot(window, 0, 0, g.x, g.y);
    g.width = a.width;
    g.height = a.height;
    return g;
  }
  std::vector<Window> children(Window window) const {
    std::vector<Window> ids;
    Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    XSync(display_, False);
    if (XQueryTree(display_, window, &root, &parent, &list, &n)) {
      for (unsigned i = 0; i < n; ++i) ids.push_back(list[i]);
      if (list) XFree(list);
    }
    return ids;
  }
  // The window's pixels as 0xRRGGBB, row by row; empty when unreadable.
  std::vector<uint32_t> pixels(Window window, int& width, int& height) const {
    std::vector<uint32_t> out;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, window, &a)) return out;
    width = a.width;
    height = a.height;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
      }
    }
    XDestroyImage(image);
    return out;
  }
  int distinctColors(Window window) const {
    int w = 0, h = 0;
    const std::vector<uint32_t> p = pixels(window, w, h);
    return static_cast<int>(std::set<uint32_t>(p.begin(), p.end()).size());
  }

private:
  KeyCode codeFor(KeySym keysym) {
    if (const KeyCode code = XKeysymToKeycode(display_, keysym); code != 0) return code;
    // A key code with nothing on it takes the keysym for the test's length.
    int lo = 0, hi = 0, perCode = 0;
    XDisplayKeycodes(display_, &lo, &hi);
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(lo), hi - lo + 1, &perCode);
    KeyCode spare = 0;
    for (int code = hi; code >= lo && !spare; --code) {
      bool empty = true;
      for (int k = 0; k < perCode; ++k) {
        if (map[(code - lo) * perCode + k] != NoSymbol) empty = false;
      }
      if (empty && !remapped_.count(static_cast<KeyCode>(code))) spare = static_cast<KeyCode>(code);
    }
    XFree(map);
    if (!spare) return 0;
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, spare, 2, both, 1);
    remapped_[spare] = NoSymbol;
    XSync(display_, False);
    return spare;
  }

  Display* display_ = nullptr;
  std::map<KeyCode, KeySym> remapped_;
};

} // namespace x11_test
