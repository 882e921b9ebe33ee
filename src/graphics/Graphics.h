// Graphics: the editor window as the controls see it.
//
// It owns the ordered control list (index 0 is the background, later
// controls lie in front of earlier ones), the corner resizer outside the
// list, the window system behind IGraphicsPlatform, and the state of the
// pointer: which control the user holds (per touch), which one the mouse is
// over. It routes mouse and key input to the controls, brackets every drag
// of a parameter-bound control in a host edit gesture, redraws only what is
// dirty at the frame rate, resizes and rescales the window and loads the
// image strips through a process-wide cache.
//
// It exists only while the editor is open and runs entirely on the host's
// main thread. Parameter values reach it through its delegate only; it never
// touches the sound.
//
// Pointer handling, in short:
//
//   down  -> the control under the point is captured; a right click on a
//            parameter-bound control opens the host's menu instead; otherwise
//            begin-edit for each bound slot, then the control's OnMouseDown
//   drag  -> the captured control (while it moves), or the corner drag resize
//   up    -> the captured control's OnMouseUp, end-edit, capture released
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/IControl.h"
#include "graphics/IGraphicsPlatform.h"
#include "graphics/IGraphicsStructs.h"
#include "graphics/IPopupMenu.h"

namespace qm::gfx {

class GraphicsEditorDelegate;
class ICornerResizerControl;

enum class EUIResizerMode { Scale = 0, Size = 1 };

class Graphics {
public:
  static constexpr float kDirtyPadding = 0.75f;
  static constexpr float kDefaultMinDrawScale = 0.5f;
  static constexpr float kDefaultMaxDrawScale = 2.f;
  static constexpr int kDefaultLargestImageScale = 2;
  static constexpr int kDefaultFPS = 60;
  // Parameters with more values are prompted for with a text field.
  static constexpr int kMaxPromptMenuItems = 256;

  Graphics(GraphicsEditorDelegate& delegate, int width, int height, int fps = kDefaultFPS,
           float drawScale = 1.f);
  virtual ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  GraphicsEditorDelegate& GetDelegate() const { return delegate_; }

  // --- The window system ---
  void SetPlatform(std::unique_ptr<IGraphicsPlatform> platform);
  IGraphicsPlatform* GetPlatform() const { return platform_.get(); }
  // Opens the view in parent, takes the display's backing factor, lets the
  // delegate lay out the controls, pushes every parameter value to them and
  // starts the frame timer. False without a platform or when it cannot open.
  bool OpenWindow(void* parent);
  // Ends open edit gestures, stops the timer and closes the view.
  void CloseWindow();
  bool WindowIsOpen() const;

  // --- Controls ---
  // Adds a control in front of the others. Returns it, or null (and the
  // control is deleted) when tag >= 0 is already in use.
  template <class T>
  T* AttachControl(std::unique_ptr<T> control, int tag = kNoTag, const char* group = "") {
    return static_cast<T*>(attachControl(std::move(control), tag, group));
  }
  // The bitmap name (1 frame) at (0, 0), at index 0 of the list.
  IControl* AttachBackground(const char* name);
  // Installs the corner resizer (outside the list); a second one is deleted.
  ICornerResizerControl* AttachCornerResizer(std::unique_ptr<ICornerResizerControl> control,
                                             EUIResizerMode mode, bool layoutOnResize = false);
  ICornerResizerControl* GetCornerResizer() const { return cornerResizer_.get(); }

  int NControls() const { return static_cast<int>(controls_.size()); }
  IControl* GetControl(int idx) const;
  IControl* GetControlWithTag(int tag) const;
  int GetControlIdx(const IControl* control) const;
  // f(control, valIdx) for every slot of every control bound to paramIdx.
  template <class F>
  void ForControlWithParam(int paramIdx, F&& f) {
    for (auto& control : controls_) {
      for (int v = 0; v < control->NVals(); ++v) {
        if (control->GetParamIdx(v) == paramIdx) f(*control, v);
      }
    }
  }

  // Every other control bound to the caller's parameter takes its value.
  void UpdatePeers(IControl* caller, int valIdx);
  void SetAllControlsDirty();
  void SetAllControlsClean();

  // --- Pointer and keys (called by the window system) ---
  void OnMouseDown(const std::vector<IMouseInfo>& points);
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(const std::vector<IMouseInfo>& points);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(const std::vector<IMouseInfo>& points);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  // The pointer left the view.
  void OnMouseOut();
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  // False when no control took the key: the window system passes it on.
  bool OnKeyDown(float x, float y, const IKeyPress& key);
  bool OnKeyUp(float x, float y, const IKeyPress& key);

  // The control for a point, first match wins: the one captured for
  // touchID, the corner resizer, then the list from the front (down to the
  // background for clicks, never the background for mouse-over).
  IControl* GetMouseControl(float x, float y, bool capture, bool mouseOver = false,
                            uintptr_t touchID = 0);
  // Index in the list, -1 when none qualifies.
  int GetMouseControlIdx(float x, float y, bool mouseOver = false) const;
  bool ControlIsCaptured() const { return !captured_.empty(); }
  bool ControlIsCaptured(const IControl* control) const;
  // Forgets every captured control (ending their open edit gestures) and
  // shows the cursor again.
  void ReleaseMouseCapture();
  int GetMouseOverIdx() const { return mouseOverIdx_; }
  void EnableMouseOver(bool enable) { handleMouseOver_ = enable; }
  // Enabling also turns mouse-over handling on.
  void EnableTooltips(bool enable);
  bool TooltipsEnabled() const { return tooltipsEnabled_; }

  // --- Menus, text entry and the user ---
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = 0);
  void DoCreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx,
                         bool isContext);
  // Delivers a menu answer (null: dismissed) to the control that asked.
  void SetControlValueAfterPopupMenu(IPopupMenu* menu);
  bool PopupMenuPending() const { return menuRequest_.control != nullptr; }
  // Ignored while another text entry is pending.
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                       const char* str = "", int valIdx = 0);
  // Delivers an edited text to the control that asked.
  void SetControlValueAfterTextEdit(const char* str);
  bool TextEntryPending() const { return textRequest_.control != nullptr; }
  // The generic value prompt: a menu of the parameter's texts, or a text field.
  void PromptUserInput(IControl& control, const IRECT& bounds, int valIdx = 0);
  // The host's menu for a parameter, with the control's own items appended,
  // at (x, y) in logical units. Nothing happens when the host has none.
  void PopupHostContextMenuForParam(IControl& control, int paramIdx, float x, float y);

  // Nothing happens (and no answer comes) while no window is open.
  void ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                      IGraphicsPlatform::MsgBoxAnswer answer = nullptr);
  void PromptForFile(EFileAction action, const char* folder, const char* fileName, const char* ext,
                     IGraphicsPlatform::FileAnswer answer);
  bool OpenURL(const char* url);
  ECursor SetMouseCursor(ECursor cursor);
  void HideMouseCursor(bool hide = true, bool lock = true);

  // --- Drawing ---
  // One frame-timer tick: animation steps, the dirty list, the redraw.
  void OnFrame();
  // Collects the draw rectangles (grown by kDirtyPadding) of dirty controls;
  // true when there are any.
  bool IsDirty(IRECTList& rects);
  // Redraws the controls inside the pixel-aligned, merged rectangles.
  void Draw(IRECTList& rects);
  void SetStrictDrawing(bool strict) { strictDrawing_ = strict; }

  // For the controls' Draw: frame is counted from 1 and limited to [1, N].
  void DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame,
                  const IBlend* blend = nullptr);
  void FillRect(const IColor& color, const IRECT& r, const IBlend* blend = nullptr);
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr);
  void DrawText(const IText& text, const char* str, const IRECT& bounds,
                const IBlend* blend = nullptr);
  // Width in logical units; bounds becomes the text's box (see the platform).
  float MeasureText(const IText& text, const char* str, IRECT& bounds);

  // --- Size and scale ---
  // Clamps width and height to the delegate's limits and drawScale to the
  // draw-scale limits; a call that changes nothing does nothing.
  void Resize(int width, int height, float drawScale, bool needsPlatformResize = true);
  // The display's backing factor changed (scale > 0).
  void SetScreenScale(float scale);
  // Stored as given.
  void SetScaleConstraints(float lo, float hi);
  void StartDragResize() { resizing_ = true; }
  void EndDragResize();
  bool GetResizingInProcess() const { return resizing_; }
  EUIResizerMode GetResizerMode() const { return resizerMode_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The window in points: logical size x draw scale, truncated.
  int WindowWidth() const { return static_cast<int>(static_cast<float>(width_) * drawScale_); }
  int WindowHeight() const { return static_cast<int>(static_cast<float>(height_) * drawScale_); }
  IRECT GetBounds() const {
    return IRECT(0.f, 0.f, static_cast<float>(width_), static_cast<float>(height_));
  }
  int FPS() const { return fps_; }
  float GetDrawScale() const { return drawScale_; }
  float GetScreenScale() const { return screenScale_; }
  // Logical units to renderer pixels.
  float GetBackingPixelScale() const { return screenScale_ * drawScale_; }
  // The art scale images are chosen at: the pixels one panel unit covers
  // (draw scale x screen scale), rounded up, so art is never magnified
  // where larger art exists; at most the largest art there is.
  int GetImageScale() const;
  // The largest @Nx art the editor's resources carry (2 unless set): no
  // larger scale is looked for, nor made by magnifying.
  void SetLargestImageScale(int scale);
  int GetLargestImageScale() const { return largestImageScale_; }
  float GetMinDrawScale() const { return minDrawScale_; }
  float GetMaxDrawScale() const { return maxDrawScale_; }

  // --- Images and fonts ---
  // An image strip by resource name, with its @2x/@3x variants: targetScale 0
  // means ceil(screen scale). Decoded images are shared by every editor of
  // the process. An empty bitmap when the name cannot be loaded.
  IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false,
                     int targetScale = 0);
  // A copy of bitmap redrawn at targetScale, kept in the cache under name.
  IBitmap ScaleBitmap(const IBitmap& bitmap, const char* name, int targetScale);
  // Registers the font file fileName (found in the resources) under fontID.
  bool LoadFont(const char* fontID, const char* fileName);

  // The process-wide bitmap cache, for tests that decode the same names
  // from different folders.
  static void ClearBitmapCache();
  static int BitmapCacheSize();

private:
  struct Capture {
    IControl* control = nullptr;
    bool gestureOpen = false; // begin-edit was sent for its bound slots
  };
  struct MenuRequest {
    IControl* control = nullptr;
    int valIdx = 0;
    bool isContext = false;
    bool endsGesture = false; // the menu took over an open edit gesture
  };
  struct TextRequest {
    IControl* control = nullptr;
    int valIdx = 0;
  };

  IControl* attachControl(std::unique_ptr<IControl> control, int tag, const char* group);
  void bindControl(IControl& control);
  template <class F>
  void forAllControls(F&& f);
  void beginGestures(IControl& control);
  void endGestures(IControl& control);
  // Forgets every capture; with endGestures the open gestures end first.
  void clearCaptures(bool endOpenGestures);
  void showCursorIfHidden();
  void dragResize(float x, float y);
  void drawControl(IControl& control, const IRECT& area, float scale, bool isBackground);
  IRECT toViewPoints(const IRECT& r) const { return r.GetScaled(drawScale_).GetOutward(); }
  IBitmap loadBitmapLocked(const char* name, int nStates, bool framesAreHorizontal,
                           int targetScale);
  IBitmap scaleBitmapLocked(const IBitmap& bitmap, const char* name, int targetScale);

  GraphicsEditorDelegate& delegate_;
  std::vector<std::unique_ptr<IControl>> controls_;
  std::map<int, IControl*> tags_;
  std::unique_ptr<ICornerResizerControl> cornerResizer_;
  std::map<uintptr_t, Capture> captured_;
  IControl* mouseOver_ = nullptr;
  int mouseOverIdx_ = -1;

  int width_;
  int height_;
  int fps_;
  float screenScale_ = 1.f;
  float drawScale_;
  float minDrawScale_ = kDefaultMinDrawScale;
  float maxDrawScale_ = kDefaultMaxDrawScale;
  int largestImageScale_ = kDefaultLargestImageScale;
  float mouseDownX_ = -1.f;
  float mouseDownY_ = -1.f;

  bool handleMouseOver_ = false;
  bool tooltipsEnabled_ = false;
  bool resizing_ = false;
  bool layoutOnResize_ = false;
  bool strictDrawing_ = false;
  bool cursorHidden_ = false;
  EUIResizerMode resizerMode_ = EUIResizerMode::Scale;

  MenuRequest menuRequest_;
  unsigned menuSerial_ = 0; // tells a stale menu answer from the current one
  TextRequest textRequest_;
  IPopupMenu promptMenu_;
  IRECTList dirtyRects_;
  // Lets answers from the host's menu find out whether we still exist.
  std::shared_ptr<Graphics*> self_;
  // Declared last, so the window system (with its pending answers) goes
  // before the controls those answers would reach.
  std::unique_ptr<IGraphicsPlatform> platform_;
};

} // namespace qm::gfx
