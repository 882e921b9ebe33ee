// The framework's ready-made controls. Every visible element of a bitmap
// panel is a frame of an image strip: a knob a strip of rotation frames, a
// switch one frame per position, a button two frames (up, down).
//
//   IBitmapBase        draws the frame that matches the value (mix-in)
//   IBitmapControl     a static picture or indicator
//   IKnobControlBase   drag, fine drag and wheel behaviour of knobs
//   IBKnobControl      a knob from a strip (rotary switches are stepped knobs)
//   ISwitchControlBase stepping switches; IBSwitchControl from a strip
//   IButtonControlBase press behaviour; IBButtonControl from a strip
//   ITextControl       a line of text
//   ICornerResizerControl the window's corner drag handle
#pragma once

#include <string>
#include <vector>

#include "graphics/IControl.h"
#include "graphics/IGraphicsStructs.h"

namespace qm::gfx {

class IBitmapBase {
public:
  explicit IBitmapBase(const IBitmap& bitmap) : bitmap_(bitmap) {}
  virtual ~IBitmapBase() = default;

  // Frame 1 for N < 2, else the frame whose value band holds v: each of the
  // N frames covers 1/(N-1) centred on its own value.
  static int FrameForValue(double v, int nFrames);
  // The frame for slot 0, frame-sized and centred in the draw rectangle.
  void DrawBitmap(Graphics& g);
  // Fetches the strip again at ceil(screen scale), so a move to another
  // display swaps in the matching @2x/@3x image.
  void RescaleBitmap();

  const IBitmap& GetBitmap() const { return bitmap_; }
  void SetBitmap(const IBitmap& bitmap) { bitmap_ = bitmap; }

protected:
  void AttachIControl(IControl* control) { control_ = control; }
  // (x, y) and the size of one frame.
  IRECT FrameRect(float x, float y) const;

  IBitmap bitmap_;
  IControl* control_ = nullptr;
};

class IBitmapControl : public IControl, public IBitmapBase {
public:
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter,
                 EBlend blend = EBlend::Default);

  void Draw(Graphics& g) override { DrawBitmap(g); }
  void OnRescale() override { RescaleBitmap(); }
};

class IKnobControlBase : public IControl {
public:
  enum class EDirection { Vertical = 0, Horizontal = 1 };
  static constexpr double kDefaultGearing = 4.0;
  static constexpr double kFineFactor = 10.0;
  static constexpr double kWheelStep = 0.01;
  static constexpr double kFineWheelStep = 0.001;

  // gearing: how many control heights (widths, horizontally) of mouse travel
  // cover the whole range.
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                   EDirection direction = EDirection::Vertical, double gearing = kDefaultGearing);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  virtual IRECT GetKnobDragBounds() { return targetRect_; }
  // Shift or control: ten times finer.
  virtual bool IsFineControl(const IMouseMod& mod, bool wheel) const;

  double GetGearing() const { return gearing_; }
  EDirection GetDirection() const { return direction_; }
  bool GetMouseIsDown() const { return mouseDown_; }

protected:
  // v snapped to the bound parameter's step (unchanged when not stepped).
  double snapToStep(double v) const;

  bool hideCursorOnDrag_ = true;
  EDirection direction_;
  double gearing_;
  bool mouseDown_ = false;
  // The drag accumulator, clamped to [0, 1] after every move so travel
  // past an end is not owed back.
  double dragValue_ = 0.0;
};

class IBKnobControl : public IKnobControlBase, public IBitmapBase {
public:
  IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter,
                EDirection direction = EDirection::Vertical, double gearing = kDefaultGearing);

  void Draw(Graphics& g) override { DrawBitmap(g); }
  void OnRescale() override { RescaleBitmap(); }
};

class ISwitchControlBase : public IControl {
public:
  ISwitchControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                     IActionFunction action = nullptr, int numStates = 2);

  // Bound to a parameter: one state per whole value of its range.
  void OnInit() override;
  // Two states toggle; more step by 1/(states - 1) and wrap past 1.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;

  int GetNumStates() const { return numStates_; }
  void SetStateDisabled(int state, bool disabled);
  bool GetStateDisabled(int state) const;
  void SetAllStatesDisabled(bool disabled);
  bool GetMouseIsDown() const { return mouseDown_; }

protected:
  int numStates_;
  std::vector<bool> stateDisabled_;
  bool mouseDown_ = false;
};

class IBSwitchControl : public ISwitchControlBase, public IBitmapBase {
public:
  // Past 1 by more than this the value wraps to 0, so rounding never leaves
  // the strip.
  static constexpr double kWrapAbove = 1.001;

  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);

  // Steps by 1/(frames - 1) wherever the click is.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void Draw(Graphics& g) override { DrawBitmap(g); }
  void OnRescale() override { RescaleBitmap(); }
};

class IButtonControlBase : public IControl {
public:
  IButtonControlBase(const IRECT& bounds, IActionFunction action);

  // Value 1 and the action; an animation the action starts resets it.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnEndAnimation() override;
};

class IBButtonControl : public IButtonControlBase, public IBitmapBase {
public:
  IBButtonControl(float x, float y, const IBitmap& bitmap, IActionFunction action = nullptr);

  void Draw(Graphics& g) override { DrawBitmap(g); }
  void OnRescale() override { RescaleBitmap(); }
};

class ITextControl : public IControl {
public:
  ITextControl(const IRECT& bounds, const char* str, const IText& text = IText(),
               const IColor& background = COLOR_TRANSPARENT);

  void Draw(Graphics& g) override;
  void SetStr(const char* str);
  const char* GetStr() const { return str_.c_str(); }

private:
  std::string str_;
  IColor background_;
};

// The corner handle: dragging it rescales the window (scale mode) or
// resizes its logical area (size mode); a double click restores the size it
// was made for at draw scale 1.
class ICornerResizerControl : public IControl {
public:
  static constexpr IColor kDefaultColor{32, 255, 255, 255};
  static constexpr IColor kDefaultActiveColor{128, 255, 255, 255};

  // graphicsBounds: the editor's logical area; size: the handle's side in
  // window points.
  ICornerResizerControl(const IRECT& graphicsBounds, float size,
                        const IColor& color = kDefaultColor,
                        const IColor& activeColor = kDefaultActiveColor);

  // A triangle filling the handle, in the active colour while hovered or
  // dragged.
  void Draw(Graphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  // The handle stays size x size window points in the lower-right corner.
  void OnRescale() override;

  float GetSize() const { return size_; }

protected:
  float size_;
  IRECT initialBounds_;
  ECursor prevCursor_ = ECursor::Arrow;
  IColor color_;
  IColor activeColor_;
};

} // namespace qm::gfx
