// A window system without a window: the graphics framework draws into a
// Cairo image surface the size of the window's backing store, and every
// question to the user is answered from a script the caller wrote
// beforehand. Tests drive an editor through it, and any tool can render an
// editor to a PNG with it.
//
// Like a real window system it answers asynchronously: a menu, text field,
// message box or file dialog is only queued when asked for, and its answer
// arrives when the caller runs DeliverAnswers() (the main loop turning
// over). The frame timer only ticks when the caller calls Tick().
//
//   OffscreenPlatform::Script script;
//   script.menuChoices.push_back({2, 0}); // third item's submenu, first item
//   delegate.SetPlatformFactory(OffscreenPlatform::Factory(options, script))
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/IGraphicsPlatform.h"
#include "platform/cairo/cairo_platform.h"

namespace platform {

class OffscreenPlatform : public CairoPlatform {
public:
  // What the user will do, in order. An empty path (or running out of
  // script) dismisses a menu; a missing text abandons the entry; a missing
  // message-box answer is Cancel; a missing file path cancels the dialog.
  struct Script {
    std::deque<std::vector<int>> menuChoices;
    std::deque<std::optional<std::string>> textEntries;
    std::deque<qm::gfx::EMsgBoxResult> messageBoxAnswers;
    std::deque<std::string> fileChoices;
  };

  // What the framework asked of the user, for the caller to check.
  struct MenuShown {
    const qm::gfx::IPopupMenu* menu = nullptr;
    qm::gfx::IRECT viewBounds;
  };
  struct TextEntryShown {
    const qm::IParam* param = nullptr;
    qm::gfx::IText style;
    qm::gfx::IRECT viewBounds;
    int length = 0;
    std::string text;
  };
  struct MessageBoxShown {
    std::string text;
    std::string caption;
    qm::gfx::EMsgBoxType type = qm::gfx::EMsgBoxType::OK;
  };
  struct FileDialogShown {
    qm::gfx::EFileAction action = qm::gfx::EFileAction::Open;
    std::string folder;
    std::string fileName;
    std::string ext;
  };

  struct Options {
    float screenScale = 1.f;            // the display's backing factor
    std::vector<std::string> resources; // folders searched for resources
  };

  OffscreenPlatform();
  explicit OffscreenPlatform(Options options);
  ~OffscreenPlatform() override;

  // A platform factory for GraphicsEditorDelegate::SetPlatformFactory; each
  // platform made reports itself through created (if given).
  static std::function<std::unique_ptr<qm::gfx::IGraphicsPlatform>()>
  Factory(Options options, std::function<void(OffscreenPlatform&)> created = nullptr);

  Script& script() { return script_; }

  // Runs the frame timer's tick once; false when no timer runs.
  bool Tick();
  // Answers every request waiting (and those the answers raise), in order.
  void DeliverAnswers();
  int PendingAnswers() const { return static_cast<int>(pending_.size()); }

  // The backing store (null while no window is open): window size x screen
  // scale pixels, ARGB32.
  cairo_surface_t* Canvas() const { return canvas_; }
  // The pixel at (x, y) as 0xAARRGGBB (0 outside the canvas).
  uint32_t PixelAt(int x, int y) const;
  bool WritePNG(const std::string& path) const;

  // The clip of every control drawn since the last ClearRecords().
  const std::vector<qm::gfx::IRECT>& DrawnClips() const { return clips_; }
  int FramesDrawn() const { return frames_; }
  void ClearRecords();

  const std::vector<MenuShown>& Menus() const { return menus_; }
  const std::vector<TextEntryShown>& TextEntries() const { return textEntries_; }
  const std::vector<MessageBoxShown>& MessageBoxes() const { return messageBoxes_; }
  const std::vector<FileDialogShown>& FileDialogs() const { return fileDialogs_; }
  const std::vector<std::string>& OpenedURLs() const { return urls_; }
  const std::vector<std::pair<int, int>>& PlatformResizes() const { return resizes_; }
  qm::gfx::ECursor Cursor() const { return cursor_; }
  bool CursorHidden() const { return cursorHidden_; }
  bool CursorLocked() const { return cursorLocked_; }
  int FrameRate() const { return fps_; }
  bool TextEntryOpen() const { return textEntryOpen_; }

  // --- IGraphicsPlatform ---
  bool OpenWindow(void* parent, int windowWidth, int windowHeight) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override { return open_; }
  float GetScreenScale() const override { return options_.screenScale; }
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

private:
  void makeCanvas(int windowWidth, int windowHeight, float screenScale);

  Options options_;
  Script script_;
  cairo_surface_t* canvas_ = nullptr;
  bool open_ = false;
  int fps_ = 0;
  std::function<void()> tick_;
  std::deque<std::function<void()>> pending_;
  bool textEntryOpen_ = false;

  std::vector<qm::gfx::IRECT> clips_;
  int frames_ = 0;
  std::vector<MenuShown> menus_;
  std::vector<TextEntryShown> textEntries_;
  std::vector<MessageBoxShown> messageBoxes_;
  std::vector<FileDialogShown> fileDialogs_;
  std::vector<std::string> urls_;
  std::vector<std::pair<int, int>> resizes_;
  qm::gfx::ECursor cursor_ = qm::gfx::ECursor::Arrow;
  bool cursorHidden_ = false;
  bool cursorLocked_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace platform
