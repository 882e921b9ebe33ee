// The graphics framework's window system on Linux: an X11 child window of
// the host's window, with its own X connection, living in the host's main
// loop (qm::IMainLoop) and drawn with Cairo.
//
//   the host's window
//     '-- our window: a backing image the renderer draws into, copied to
//         the window after each frame and on Expose (double buffering)
//           |-- the text field: a child window over the edited rectangle
//           '-- a message box or path entry: a modal child over everything
//   popup menus: override-redirect windows on the root, one per open level,
//   holding the pointer and keyboard grab while they are up
//
// Input is translated into the graphics context's calls: clicks with their
// click count (odd counts press, even counts double-click), drags with the
// movement since the previous event in logical units, wheel, enter and
// leave, keys with their UTF-8 text; a key no control takes goes on to the
// host's window. While a knob drag hides the cursor, the pointer is put back
// where it was hidden after every event.
//
// Nothing blocks and no thread is started: the X connection's descriptor and
// the frame timer are registered with the main loop, file dialogs run zenity
// or kdialog as child processes whose output pipe is registered too, and
// every answer arrives from an event, after the handler that asked has
// returned. Closing the window drops the answers not yet given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/main_loop.h"
#include "graphics/IGraphicsPlatform.h"
#include "platform/cairo/cairo_platform.h"

namespace qm::gfx {
class Graphics;
}

namespace platform {

namespace x11 {
class X11Window;
}

class X11Platform : public CairoPlatform {
public:
  struct Options {
    std::vector<std::string> resources; // folders searched for resources
    // The display to connect to; empty: $DISPLAY.
    std::string display;
    // The text field reads keys through the locale's input method (false:
    // plain keysyms only, as where none opens).
    bool inputMethod = true;
  };

  X11Platform(qm::gfx::Graphics& graphics, qm::IMainLoop* mainLoop, Options options);
  ~X11Platform() override;
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  // A factory for GraphicsEditorDelegate::SetPlatformFactory.
  static std::function<std::unique_ptr<qm::gfx::IGraphicsPlatform>(qm::gfx::Graphics&,
                                                                   qm::IMainLoop*)>
  Factory(Options options);

  // --- For tests and tools ---
  // Our window's X id (0 while closed).
  unsigned long WindowID() const;
  // Handles every X event waiting now (the main loop does this by itself).
  void ProcessEvents();
  bool MenuOpen() const;
  bool TextEntryOpen() const;
  bool ModalOpen() const;
  bool FileDialogRunning() const;
  // The override-redirect windows of the open menu levels, root first.
  std::vector<unsigned long> MenuWindows() const;

  // --- IGraphicsPlatform ---
  bool OpenWindow(void* parent, int windowWidth, int windowHeight) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override;
  void* NativeWindow() const override;
  float GetScreenScale() const override;
  void StartFrameTimer(int fps, std::function<void()> tick) override;
  void StopFrameTimer() override;
  void PlatformResize(int windowWidth, int windowHeight) override;
  void DrawResize(int windowWidth, int windowHeight, float screenScale) override;
  void BeginFrame(float pixelScale) override;
  void EndFrame() override;
  void SetClipRegion(const qm::gfx::IRECT& r) override;
  void CreatePopupMenu(const qm::gfx::IPopupMenu& menu, const qm::gfx::IRECT& viewBounds,
                       MenuAnswer answer) override;
  void CreateTextEntry(const qm::IParam* param, const qm::gfx::IText& style,
                       const qm::gfx::IRECT& viewBounds, int length, const char* str,
                       TextAnswer answer) override;
  void ShowMessageBox(const char* text, const char* caption, qm::gfx::EMsgBoxType type,
                      MsgBoxAnswer answer) override;
  void PromptForFile(qm::gfx::EFileAction action, const char* folder, const char* fileName,
                     const char* ext, FileAnswer answer) override;
  qm::gfx::ECursor SetMouseCursor(qm::gfx::ECursor cursor) override;
  void HideMouseCursor(bool hide, bool lock) override;
  bool OpenURL(const char* url) override;
  bool OnHostKey(const qm::gfx::IKeyPress& key, bool isDown) override;

private:
  qm::gfx::Graphics& graphics_;
  qm::IMainLoop* mainLoop_;
  Options options_;
  std::unique_ptr<x11::X11Window> window_;
};

} // namespace platform
