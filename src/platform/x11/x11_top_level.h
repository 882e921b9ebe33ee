// A top-level window of our own for an application that shows the editor
// without a host (the standalone player): the window manager decorates it,
// and it is the parent the editor opens into, as a host's window would be.
// It carries the title and icon, keeps the size hints (aspect, limits) the
// window manager honours when the user resizes it, reports the window
// manager's close and the user's resizes, and hands on the keys that reach
// it: those the editor does not use are passed up to its parent, so the
// keys typed over the panel arrive here too.
//
// Like the editor's window it has an X connection of its own registered
// with the main loop; nothing blocks and no thread is started.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/main_loop.h"

namespace platform {

class X11TopLevel {
public:
  struct Options {
    std::string display; // empty: $DISPLAY
    std::string title;
    std::string className; // WM_CLASS, also the desktop entry's StartupWMClass
    // ARGB pixels, row by row; empty for none.
    int iconWidth = 0, iconHeight = 0;
    std::vector<uint32_t> iconPixels;
    int width = 0, height = 0;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    // The user resizes at this aspect (0: any).
    int aspectWidth = 0, aspectHeight = 0;
  };
  struct Key {
    unsigned long keysym = 0; // unshifted
    bool down = false;
  };

  X11TopLevel();
  ~X11TopLevel();
  X11TopLevel(const X11TopLevel&) = delete;
  X11TopLevel& operator=(const X11TopLevel&) = delete;

  // Opens and maps the window; false, with nothing open, when it cannot.
  bool open(const Options& options, qm::IMainLoop& mainLoop);
  void close();
  bool isOpen() const;

  // The X window id, the editor's parent.
  unsigned long window() const;
  int width() const;
  int height() const;
  void resize(int width, int height);
  void setTitle(const std::string& title);

  // The window manager asks to close it (its close button, Alt+F4).
  std::function<void()> onCloseRequest;
  // The window now has this size (the user or the window manager resized it).
  std::function<void(int width, int height)> onResized;
  // A key went down or up; the keyboard's own repeat is left out.
  std::function<void(const Key& key)> onKey;
  // The window lost the keyboard focus: keys held down will not come up here.
  std::function<void()> onFocusLost;

private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace platform
