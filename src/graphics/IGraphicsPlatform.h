// The window system as the graphics context sees it: every operation the
// framework needs from below, and nothing else. The implementations live in
// src/platform/cairo (the offscreen one that tests and tools render with)
// and src/platform/x11 (the X11/Cairo window); each is owned by one
// Graphics.
//
// Units. Rectangles handed to the drawing operations are logical editor
// units; BeginFrame gives the pixel scale (logical units to renderer pixels
// = draw scale x screen scale) that maps them onto the backing store.
// Rectangles handed to menus and text fields are view points (logical units
// times the draw scale, rounded outwards by the context).
//
// Threads and answers. Everything runs on the host's main thread. Menus,
// text entry, message boxes and file dialogs never block: the request
// returns at once and the answer arrives later, through its callback, on the
// main thread. An implementation drops every answer it has not delivered
// when it is destroyed or its window closes, so a callback never reaches a
// context that is gone.
//
// What the window system does with input is not part of this interface: it
// calls the context's public OnMouse.../OnKey... functions with logical
// coordinates (view position divided by the draw scale), odd click counts as
// OnMouseDown and even ones as OnMouseDblClick, drags with the movement since
// the previous event, and runs the frame tick the context hands to
// StartFrameTimer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/iparam.h"
#include "graphics/IGraphicsStructs.h"
#include "graphics/IPopupMenu.h"

namespace qm::gfx {

enum class EMsgBoxType { OK, OKCancel, YesNo, YesNoCancel };
enum class EMsgBoxResult { Cancel, OK, Yes, No };
enum class EFileAction { Open, Save };

class IGraphicsPlatform {
public:
  // The positions of the chosen item, one per menu level from the root
  // (a choice in the third item's submenu at its first item is {2, 0}).
  // Empty when the menu was dismissed.
  using MenuAnswer = std::function<void(const std::vector<int>& chosenPath)>;
  // The edited text (UTF-8); null when the entry was abandoned.
  using TextAnswer = std::function<void(const char* text)>;
  using MsgBoxAnswer = std::function<void(EMsgBoxResult result)>;
  // The chosen full path and its folder; both empty when cancelled.
  using FileAnswer = std::function<void(const std::string& path, const std::string& folder)>;

  virtual ~IGraphicsPlatform() = default;

  // --- Window ---
  // Creates the view inside the host's parent (null: no parent) at the window
  // size in points, and the renderer. False when it cannot.
  virtual bool OpenWindow(void* parent, int windowWidth, int windowHeight) = 0;
  // Stops the timer, removes the view, releases the renderer.
  virtual void CloseWindow() = 0;
  virtual bool WindowIsOpen() const = 0;
  // The window system's handle of the open view (an X11 window id on
  // Linux), for hosts that embed it; null while closed or offscreen.
  virtual void* NativeWindow() const { return nullptr; }
  // The display's backing factor (1, 2...) of the open view.
  virtual float GetScreenScale() const = 0;
  // Runs tick every 1/fps seconds on the main thread until stopped.
  virtual void StartFrameTimer(int fps, std::function<void()> tick) = 0;
  virtual void StopFrameTimer() = 0;
  // Resizes the view to the window size in points.
  virtual void PlatformResize(int windowWidth, int windowHeight) = 0;

  // --- Drawing ---
  // The window or the screen scale changed: the renderer's backing store
  // follows (windowWidth x screenScale pixels wide...).
  virtual void DrawResize(int windowWidth, int windowHeight, float screenScale) = 0;
  virtual void BeginFrame(float pixelScale) = 0;
  virtual void EndFrame() = 0;
  virtual void ResetTransform() = 0;
  virtual void ClearPath() = 0;
  // Drawing is limited to r until the next SetClipRegion or ClearClipRegion.
  virtual void SetClipRegion(const IRECT& r) = 0;
  virtual void ClearClipRegion() = 0;
  // Draws the dest-sized region of image whose top-left corner is (srcX,
  // srcY) in the image's logical units.
  virtual void DrawBitmap(const APIBitmap& image, const IRECT& dest, int srcX, int srcY,
                          const IBlend* blend) = 0;
  virtual void FillRect(const IColor& color, const IRECT& r, const IBlend* blend) = 0;
  virtual void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3,
                            float y3, const IBlend* blend) = 0;
  // Text in the style's font, size, colour, angle and alignment inside bounds.
  virtual void DrawText(const IText& style, const char* str, const IRECT& bounds,
                        const IBlend* blend) = 0;
  // The width of str in logical units; bounds becomes the text's box,
  // aligned inside the bounds given as DrawText would place it.
  virtual float MeasureText(const IText& style, const char* str, IRECT& bounds) = 0;

  // --- Images ---
  // ext is the text after the last "."; "png", "jpg" and "jpeg" are
  // recognised case-insensitively as part of it.
  virtual bool BitmapExtSupported(const char* ext) const = 0;
  // Decodes the file at path as an image with scale pixels per logical unit;
  // null when it cannot.
  virtual std::shared_ptr<APIBitmap> LoadAPIBitmap(const std::string& path, int scale) = 0;
  // A copy of image redrawn at another scale (logical size kept).
  virtual std::shared_ptr<APIBitmap> CreateScaledCopy(const APIBitmap& image, int scale) = 0;

  // --- Fonts and resources ---
  // Registers the font file at path under fontID (IText::mFont names it).
  virtual bool LoadFont(const char* fontID, const std::string& path) = 0;
  // Finds a named file among the plug-in's resources.
  virtual bool LocateResource(const char* name, std::string& path) const = 0;

  // --- The user ---
  // Shows menu with its top-left corner at (L, B + 4) of viewBounds. The
  // menu must stay alive until the answer; the answer is given once.
  virtual void CreatePopupMenu(const IPopupMenu& menu, const IRECT& viewBounds,
                               MenuAnswer answer) = 0;
  // A one-line editor over viewBounds holding str. With a parameter, only
  // characters of its numbers are accepted, at most length of them. A
  // request while a field is open is ignored.
  virtual void CreateTextEntry(const IParam* param, const IText& style, const IRECT& viewBounds,
                               int length, const char* str, TextAnswer answer) = 0;
  // text is the headline, caption the informative text below it.
  virtual void ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                              MsgBoxAnswer answer) = 0;
  // Open: one existing file; folder, fileName and ext are hints at most.
  // Save: starts in folder with fileName proposed and allows only ext.
  virtual void PromptForFile(EFileAction action, const char* folder, const char* fileName,
                             const char* ext, FileAnswer answer) = 0;
  // Returns the previous cursor.
  virtual ECursor SetMouseCursor(ECursor cursor) = 0;
  // With lock, the pointer is put back after every event to where it was
  // hidden, so a drag never runs into the screen edge.
  virtual void HideMouseCursor(bool hide, bool lock) = 0;
  virtual bool OpenURL(const char* url) = 0;

  // A key the host forwarded to the editor (hosts that keep the keyboard
  // focus do): an open text field, menu or dialog takes it first, then the
  // control under the pointer. True when something used it.
  virtual bool OnHostKey(const IKeyPress& key, bool isDown) {
    (void)key, (void)isDown;
    return false;
  }
};

} // namespace qm::gfx
