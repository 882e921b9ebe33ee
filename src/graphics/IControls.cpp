/*
 * Implements the stock controls. IBitmapBase turns a control's slot-0 value into a 1-based frame
 * of an image strip and draws it centred in the control. The knob, switch and button bases turn
 * mouse input into values: knobs accumulate drags and wheel turns, switches step and wrap, buttons
 * go to 1 on press and back to 0 when an animation ends. Each bitmap-backed constructor must call
 * AttachIControl before FrameRect and SetTargetAndDrawRECTs, because DrawBitmap and RescaleBitmap
 * reach the control only through that pointer. The text control and the corner resizer draw
 * directly and talk to the owning Graphics.
 */
#include "graphics/IControls.h"

#include <algorithm>
#include <cmath>

#include "graphics/Graphics.h"
#include "graphics/GraphicsEditorDelegate.h"

namespace qm::gfx {

// --- IBitmapBase -------------------------------------------------------------------

int IBitmapBase::FrameForValue(double v, int nFrames) {
  if (nFrames < 2) return 1;
  // Rounds to the nearest frame. With 5 frames and v = 0.6 the product is 2.9, giving frame 3; v =
  // 0.625 gives 3.0 and so frame 4.
  const double product = static_cast<double>(nFrames - 1) * v + 0.5;
  // The negated test also sends NaN to frame 1, not only zero and negative values.
  if (!(product > 0.0)) return 1;
  const int frame = static_cast<int>(product) + 1;
  // Values above 1 would pass the last frame, so they are capped at nFrames.
  return std::min(frame, nFrames);
}

IRECT IBitmapBase::FrameRect(float x, float y) const {
  return IRECT::MakeXYWH(x, y, static_cast<float>(bitmap_.FrameWidth()),
                         static_cast<float>(bitmap_.FrameHeight()));
}

void IBitmapBase::DrawBitmap(Graphics& g) {
  if (!control_ || !bitmap_.IsValid()) return;
  // Always reads value slot 0, so a multi-value control shows only its first value.
  const int frame = FrameForValue(control_->GetValue(0), bitmap_.N());
  const IRECT dest = control_->GetRECT().GetCentredInside(
      static_cast<float>(bitmap_.FrameWidth()), static_cast<float>(bitmap_.FrameHeight()));
  g.DrawBitmap(bitmap_, dest, frame, &control_->GetBlend());
}

void IBitmapBase::RescaleBitmap() {
  // Without a UI or a resource name there is nothing to reload from, and the current strip is
  // kept.
  if (!control_ || !control_->GetUI() || bitmap_.GetResourceName().empty()) return;
  Graphics& g = *control_->GetUI();
  IBitmap reloaded = g.LoadBitmap(bitmap_.GetResourceName().c_str(), bitmap_.N(),
                                  bitmap_.GetFramesAreHorizontal(), g.GetImageScale());
  // A failed reload leaves the old strip in place rather than an invalid one.
  if (reloaded.IsValid()) bitmap_ = reloaded;
}

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, EBlend blend)
    : IControl(IRECT(), paramIdx), IBitmapBase(bitmap) {
  AttachIControl(this);
  SetTargetAndDrawRECTs(FrameRect(x, y));
  blend_ = IBlend(blend, 1.f);
}

// --- Knobs -------------------------------------------------------------------------

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                   double gearing)
    : IControl(bounds, paramIdx), direction_(direction), gearing_(gearing) {}

bool IKnobControlBase::IsFineControl(const IMouseMod& mod, bool) const {
  // The wheel flag is ignored, so drags and wheel turns share the same modifiers.
  return mod.S || mod.C;
}

double IKnobControlBase::snapToStep(double v) const {
  const IParam* param = GetParam(0);
  if (!param || !param->GetStepped() || !(param->GetStep() > 0.0)) return v;
  // The step is applied by going to the parameter's real value and back. The result is clamped
  // because that round trip may land just outside [0, 1].
  return std::clamp(param->ToNormalized(param->FromNormalized(v)), 0.0, 1.0);
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod) {
  mouseDown_ = true;
  // Drags are relative: they start from the current value, not from where the click lands.
  dragValue_ = GetValue(0);
  if (hideCursorOnDrag_ && GetUI()) GetUI()->HideMouseCursor(true, true);
  if (mod.R) PromptUserInput(GetValIdxForPos(x, y));
}

void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&) {
  if (hideCursorOnDrag_ && GetUI()) GetUI()->HideMouseCursor(false, false);
  mouseDown_ = false;
  // A release still marks the control dirty, so the final drawn state matches the value.
  SetDirty(false);
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  double gearing = gearing_;
  if (IsFineControl(mod, false)) gearing *= kFineFactor;
  const IRECT bounds = GetKnobDragBounds();
  if (direction_ == EDirection::Vertical) {
    // A zero or negative extent would divide by zero, so the move is dropped.
    if (bounds.H() <= 0.f) return;
    // T - B is minus the height, so moving up raises the value. With height 50 and gearing 4, dY =
    // -10 adds 10 / 50 / 4 = 0.05; with fine control (gearing 40) it adds 0.005.
    dragValue_ += static_cast<double>(dY) / static_cast<double>(bounds.T - bounds.B) / gearing;
  } else {
    if (bounds.W() <= 0.f) return;
    dragValue_ += static_cast<double>(dX) / static_cast<double>(bounds.R - bounds.L) / gearing;
  }
  dragValue_ = std::clamp(dragValue_, 0.0, 1.0);
  // dragValue_ itself stays unsnapped, so small moves keep adding up until they cross the next
  // step.
  SetValue(snapToStep(dragValue_), 0);
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
  const IParam* param = GetParam(0);
  double v = GetValue(0);
  if (param && param->GetStepped() && param->GetStep() > 0.0) {
    // A zero delta on a stepped parameter changes nothing, so no gesture is opened either.
    if (d == 0.f) return;
    // Each wheel event moves exactly one step, whatever the size of d.
    const double step = d > 0.f ? param->GetStep() : -param->GetStep();
    const double real = param->Constrain(param->Constrain(param->FromNormalized(v)) + step);
    v = std::clamp(param->ToNormalized(real), 0.0, 1.0);
  } else {
    // Unstepped values move by d times 0.01, or 0.001 with fine control.
    v += static_cast<double>(d) * (IsFineControl(mod, true) ? kFineWheelStep : kWheelStep);
  }
  // Each turn is one host gesture, as every edit a host records must be;
  // during a drag the drag's gesture is open already.
  const int paramIdx = GetParamIdx(0);
  GraphicsEditorDelegate* delegate = GetDelegate();
  // Only a control bound to a parameter, with a delegate and no drag in progress, opens its own
  // gesture.
  const bool gesture = delegate && paramIdx >= 0 && !mouseDown_;
  if (gesture) delegate->BeginInformHostOfParamChangeFromUI(paramIdx);
  SetValue(v, 0);
  SetDirty(true);
  if (gesture) delegate->EndInformHostOfParamChangeFromUI(paramIdx);
}

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx,
                             EDirection direction, double gearing)
    : IKnobControlBase(IRECT(), paramIdx, direction, gearing), IBitmapBase(bitmap) {
  AttachIControl(this);
  SetTargetAndDrawRECTs(FrameRect(x, y));
}

// --- Switches ----------------------------------------------------------------------

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, IActionFunction action,
                                       int numStates)
    : IControl(bounds, paramIdx, std::move(action)), numStates_(std::max(numStates, 2)),
      stateDisabled_(static_cast<size_t>(numStates_), false) {
  // Set in both switches and buttons, so double clicks are handled the same way as single clicks.
  dblAsSingleClick_ = true;
}

void ISwitchControlBase::OnInit() {
  if (const IParam* param = GetParam(0)) {
    // Being bound overrides the count given to the constructor. A parameter whose range spans 3
    // whole steps gives 4 states.
    numStates_ = static_cast<int>(param->GetRange()) + 1;
    stateDisabled_.assign(static_cast<size_t>(std::max(numStates_, 1)), false);
  }
}

void ISwitchControlBase::OnMouseDown(float, float, const IMouseMod&) {
  double v = GetValue(0);
  if (numStates_ == 2) {
    // Two states toggle about 0.5, so any value at or above 0.5 goes to 0.
    v = v < 0.5 ? 1.0 : 0.0;
  } else {
    v += 1.0 / static_cast<double>(numStates_ - 1);
    // The threshold sits one rounding step above 1, so a sum that reaches 1 only with rounding
    // error is not wrapped early. With 3 states the values run 0, 0.5, 1, then 1.5 wraps to 0.
    if (v > 1.0000000000000002) v = 0.0;
  }
  SetValue(v, 0);
  mouseDown_ = true;
  SetDirty(true);
}

void ISwitchControlBase::OnMouseUp(float, float, const IMouseMod&) {
  mouseDown_ = false;
  SetDirty(false);
}

void ISwitchControlBase::SetStateDisabled(int state, bool disabled) {
  // Out-of-range states are ignored here, and GetStateDisabled reports them as enabled.
  if (state >= 0 && state < static_cast<int>(stateDisabled_.size())) {
    stateDisabled_[static_cast<size_t>(state)] = disabled;
    SetDirty(false);
  }
}

bool ISwitchControlBase::GetStateDisabled(int state) const {
  return state >= 0 && state < static_cast<int>(stateDisabled_.size()) &&
         stateDisabled_[static_cast<size_t>(state)];
}

void ISwitchControlBase::SetAllStatesDisabled(bool disabled) {
  std::fill(stateDisabled_.begin(), stateDisabled_.end(), disabled);
  SetDirty(false);
}

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : ISwitchControlBase(IRECT(), paramIdx, nullptr, std::max(bitmap.N(), 2)), IBitmapBase(bitmap) {
  AttachIControl(this);
  SetTargetAndDrawRECTs(FrameRect(x, y));
}

void IBSwitchControl::OnMouseDown(float, float, const IMouseMod&) {
  const int n = bitmap_.N();
  // The step uses the strip's frame count, not numStates_. With 4 frames the value runs 0, 1/3,
  // 2/3, 1, and then 4/3 wraps to 0; a single-frame strip alternates between 0 and 1.
  double v = GetValue(0) + (n < 2 ? 1.0 : 1.0 / static_cast<double>(n - 1));
  if (v > kWrapAbove) v = 0.0;
  SetValue(v, 0);
  mouseDown_ = true;
  SetDirty(true);
}

// --- Buttons -----------------------------------------------------------------------

IButtonControlBase::IButtonControlBase(const IRECT& bounds, IActionFunction action)
    : IControl(bounds, kNoParameter, std::move(action)) {
  dblAsSingleClick_ = true;
}

void IButtonControlBase::OnMouseDown(float, float, const IMouseMod&) {
  // Value 1 selects the down frame. Only OnEndAnimation brings it back to 0.
  SetValue(1.0, 0);
  SetDirty(true);
}

void IButtonControlBase::OnEndAnimation() {
  // Reset before the base handler runs, so the up frame is showing when the animation finishes.
  SetValue(0.0, 0);
  IControl::OnEndAnimation();
}

IBButtonControl::IBButtonControl(float x, float y, const IBitmap& bitmap, IActionFunction action)
    : IButtonControlBase(IRECT(), std::move(action)), IBitmapBase(bitmap) {
  AttachIControl(this);
  SetTargetAndDrawRECTs(FrameRect(x, y));
}

// --- Text --------------------------------------------------------------------------

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text,
                           const IColor& background)
    : IControl(bounds), str_(str ? str : ""), background_(background) {
  text_ = text;
}

void ITextControl::Draw(Graphics& g) {
  // A fully transparent background is skipped, not filled.
  if (background_.A > 0) g.FillRect(background_, rect_, &blend_);
  if (!str_.empty()) g.DrawText(text_, str_.c_str(), rect_, &blend_);
}

void ITextControl::SetStr(const char* str) {
  const std::string next = str ? str : "";
  // An unchanged string does not mark the control dirty.
  if (next == str_) return;
  str_ = next;
  SetDirty(false);
}

// --- Corner resizer ----------------------------------------------------------------

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size,
                                             const IColor& color, const IColor& activeColor)
    : IControl(graphicsBounds.GetFromBRHC(size, size).GetPadded(-1.f)), size_(size),
      initialBounds_(graphicsBounds), color_(color), activeColor_(activeColor) {}

void ICornerResizerControl::Draw(Graphics& g) {
  const bool active = mouseIsOver_ || (GetUI() && GetUI()->GetResizingInProcess());
  // The triangle runs through the lower-left, upper-right and lower-right corners, covering the
  // lower-right half of the handle.
  g.FillTriangle(active ? activeColor_ : color_, rect_.L, rect_.B, rect_.R, rect_.T, rect_.R,
                 rect_.B, &blend_);
}

void ICornerResizerControl::OnMouseDown(float, float, const IMouseMod&) {
  if (GetUI()) GetUI()->StartDragResize();
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&) {
  if (GetUI()) {
    // Restores the width and height the editor was built with, at draw scale 1.
    GetUI()->Resize(static_cast<int>(initialBounds_.W()), static_cast<int>(initialBounds_.H()), 1.f,
                    true);
  }
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  // The cursor is swapped only on the first hover event, before the base call sets mouseIsOver_.
  // This way prevCursor_ keeps the cursor shown before the handle was entered.
  if (!mouseIsOver_ && GetUI()) prevCursor_ = GetUI()->SetMouseCursor(ECursor::SizeNWSE);
  IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut() {
  // The saved cursor is put back before the base call clears mouseIsOver_.
  if (mouseIsOver_ && GetUI()) GetUI()->SetMouseCursor(prevCursor_);
  IControl::OnMouseOut();
}

void ICornerResizerControl::OnRescale() {
  if (!GetUI()) return;
  const Graphics& g = *GetUI();
  const float w = static_cast<float>(g.Width()), h = static_cast<float>(g.Height());
  // Turns window points into logical units: a 20-point handle at draw scale 2 is 10 units wide.
  const float side = size_ / g.GetDrawScale();
  SetTargetAndDrawRECTs(IRECT(w - side, h - side, w, h));
  // Cleared so the next hover swaps the cursor again.
  mouseIsOver_ = false;
}

} // namespace qm::gfx
