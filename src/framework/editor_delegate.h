// The editor as the host binding sees it: open it inside the host's window,
// close it, size it, scale it and hand it the keys the host forwards. The
// plug-in answers PluginAPIBase::GetEditorDelegate with one when it has an
// editor (the graphics framework's GraphicsEditorDelegate implements it);
// the binding's view calls nothing else. Main thread only.
//
// Sizes here are the window's in the host's units: pixels on Linux, that is
// points times the screen scale the host set (SetScreenScale).
#pragma once

#include "framework/main_loop.h"

namespace qm {

// A key the host forwarded. vk uses the graphics framework's virtual key
// codes (those of Windows: 0x08 backspace, 0x0D return, 0x1B escape, 0x25..
// 0x28 the arrows...), 0 for a plain character.
struct EditorKey {
  char utf8[5] = {}; // the character typed, if any
  int vk = 0;
  bool shift = false, control = false, alt = false;
};

class IEditorDelegate {
public:
  virtual ~IEditorDelegate() = default;

  // Opens the editor as a child of parent (an X11 window id on Linux) whose
  // descriptors and timers live in mainLoop. False, with nothing left open,
  // when it cannot.
  virtual bool OpenWindow(void* parent, IMainLoop* mainLoop) = 0;
  // Closes the window and removes everything it registered with the loop.
  // Safe to call when nothing is open.
  virtual void CloseWindow() = 0;
  virtual bool EditorWindowIsOpen() const = 0;
  // The open window's own handle (an X11 window id on Linux), which a host
  // that embeds it may ask for; null while closed.
  virtual void* NativeWindow() const = 0;

  // The host's content scale factor (1 = 96 dpi).
  virtual void SetScreenScale(float scale) = 0;
  // The open window's size, or the size it will open at.
  virtual void GetWindowSize(int& width, int& height) const = 0;
  // The nearest size the editor can take: its aspect kept, within its limits.
  virtual void ConstrainWindowSize(int& width, int& height) const = 0;
  // The host resized the window: the editor scales itself to fill it.
  virtual void OnHostResize(int width, int height) = 0;

  // True when the editor used the key; otherwise the host may use it.
  virtual bool OnKeyDown(const EditorKey& key) = 0;
  virtual bool OnKeyUp(const EditorKey& key) = 0;
};

} // namespace qm
