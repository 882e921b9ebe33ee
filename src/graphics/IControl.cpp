/*
 * Implements the value and state handling shared by all controls. Each control holds slots of
 * values bound to parameter indices, and each change made through the value setters passes through
 * SetDirty. SetDirty clamps the values to [0, 1]; when the change came from the user, it also
 * sends bound slots to the plug-in through the delegate, updates peer controls through the
 * Graphics and runs the action function. Values from the plug-in are stored without action and are
 * dropped while the control is captured. Animation progress is measured on a steady clock from the
 * moment SetAnimation is called.
 */
#include "graphics/IControl.h"

#include <algorithm>

#include "graphics/Graphics.h"
#include "graphics/GraphicsEditorDelegate.h"
#include "graphics/IPopupMenu.h"

namespace qm::gfx {

void EndAnimationWhenDue(IControl* control) {
  // Used as an animation function, it ends the animation on the first frame where progress reaches
  // 1.
  if (control->GetAnimationProgress() >= 1.0) control->OnEndAnimation();
}

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : rect_(bounds), targetRect_(bounds), action_(std::move(action)) {
  vals_.push_back({paramIdx, 0.0});
}

IControl::IControl(const IRECT& bounds, std::initializer_list<int> params, IActionFunction action)
    : rect_(bounds), targetRect_(bounds), action_(std::move(action)) {
  for (int paramIdx : params) vals_.push_back({paramIdx, 0.0});
  // An empty list still yields one unbound slot, so NVals() is never 0.
  if (vals_.empty()) vals_.push_back({kNoParameter, 0.0});
}

IControl::IControl(const IRECT& bounds, IActionFunction action)
    : IControl(bounds, kNoParameter, std::move(action)) {}

void IControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // Only the right button prompts; with several slots the index is -1, which PromptUserInput
  // rejects.
  if (mod.R) PromptUserInput(GetValIdxForPos(x, y));
}

void IControl::OnMouseDblClick(float x, float y, const IMouseMod&) {
  // On a control with several slots the index is -1, so every slot is reset.
  SetValueToDefault(GetValIdxForPos(x, y));
}

void IControl::OnMouseOver(float, float, const IMouseMod&) {
  const bool was = mouseIsOver_;
  mouseIsOver_ = true;
  // The control is redrawn only when the hover state changes, not on every move.
  if (!was) SetDirty(false);
}

void IControl::OnMouseOut() {
  const bool was = mouseIsOver_;
  mouseIsOver_ = false;
  if (was) SetDirty(false);
}

void IControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx) {
  // promptDisabled_ starts true, so a control ignores the selection until DisablePrompt(false); a
  // dismissed (null) menu changes nothing.
  if (!menu || valIdx < 0 || promptDisabled_) return;
  const IParam* param = GetParam(valIdx);
  if (!param) return;
  // The prompt menu lists the values from the minimum up in steps of one.
  const double real = param->Constrain(param->GetMin() + menu->GetChosenItemIdx());
  SetValueFromUserInput(param->ToNormalized(real), valIdx);
}

void IControl::SetParamIdx(int paramIdx, int valIdx) {
  // An out-of-range slot is ignored.
  if (!validValIdx(valIdx)) return;
  vals_[static_cast<size_t>(valIdx)].paramIdx = paramIdx;
  SetDirty(false);
}

int IControl::GetValIdxForPos(float, float) const {
  return NVals() == 1 ? 0 : kNoValIdx;
}

void IControl::SetValueFromDelegate(double value, int valIdx) {
  // The plug-in cannot move a control the user is holding.
  if (graphics_ && graphics_->ControlIsCaptured(this)) return;
  // The comparison is exact; an unchanged value marks nothing dirty.
  if (GetValue(valIdx) != value) {
    SetValue(value, valIdx);
    SetDirty(false, valIdx);
  }
}

void IControl::SetValueFromUserInput(double value, int valIdx) {
  if (GetValue(valIdx) != value) {
    SetValue(value, valIdx);
    SetDirty(true, valIdx);
  }
}

void IControl::SetValueToDefault(int valIdx) {
  forValIdx(valIdx, [this](int v) {
    // Slots without a parameter keep their value, and SetDirty skips sending them.
    if (const IParam* param = GetParam(v)) SetValue(param->GetDefault(true), v);
  });
  SetDirty(true, valIdx);
}

void IControl::SetValue(double value, int valIdx) {
  if (validValIdx(valIdx)) vals_[static_cast<size_t>(valIdx)].value = value;
}

void IControl::SetPosition(float x, float y) {
  // Both rectangles move by the same offset, keeping their offset from each other.
  const float dx = x - rect_.L, dy = y - rect_.T;
  rect_ = rect_.GetTranslated(dx, dy);
  targetRect_ = targetRect_.GetTranslated(dx, dy);
  SetDirty(false);
}

void IControl::SetSize(float w, float h) {
  // Each rectangle keeps its own top-left corner; only the width and height change.
  rect_ = IRECT::MakeXYWH(rect_.L, rect_.T, w, h);
  targetRect_ = IRECT::MakeXYWH(targetRect_.L, targetRect_.T, w, h);
  SetDirty(false);
}

void IControl::Hide(bool hide) {
  hidden_ = hide;
  SetDirty(false);
}

void IControl::SetDisabled(bool disable) {
  blend_.mWeight = disable ? kDisabledBlendWeight : 1.f;
  disabled_ = disable;
  SetDirty(false);
}

void IControl::SetDirty(bool triggerAction, int valIdx) {
  // Clamping runs even without action, so values from the delegate also end up in [0, 1], e.g. 1.2
  // becomes 1.0.
  forValIdx(valIdx, [this](int v) { SetValue(std::clamp(GetValue(v), 0.0, 1.0), v); });
  dirty_ = true;
  if (!triggerAction) return;
  forValIdx(valIdx, [this](int v) {
    const int paramIdx = GetParamIdx(v);
    // Unbound slots are neither sent nor passed to peers, but the action function still runs once
    // below.
    if (paramIdx < 0) return;
    if (delegate_) delegate_->SendParameterValueFromUI(paramIdx, GetValue(v));
    if (graphics_) graphics_->UpdatePeers(this, v);
  });
  if (action_) action_(this);
}

void IControl::OnEndAnimation() {
  // Clearing animation_ first ends IsDirty's forced redraw; the end action runs last, so an
  // animation it starts is kept.
  animation_ = nullptr;
  SetDirty(false);
  if (animationEnd_) animationEnd_(this);
}

void IControl::PromptUserInput(int valIdx) {
  PromptUserInput(rect_, valIdx);
}

void IControl::PromptUserInput(const IRECT& bounds, int valIdx) {
  // Needs the prompt enabled, a Graphics, a specific slot (not -1), and a parameter bound to that
  // slot.
  if (promptDisabled_ || !graphics_ || valIdx < 0 || GetParamIdx(valIdx) < 0) return;
  graphics_->PromptUserInput(*this, bounds, valIdx);
}

int IControl::GetParamIdx(int valIdx) const {
  return validValIdx(valIdx) ? vals_[static_cast<size_t>(valIdx)].paramIdx : kNoParameter;
}

int IControl::LinkedToParam(int paramIdx) const {
  for (int v = 0; v < NVals(); ++v) {
    if (vals_[static_cast<size_t>(v)].paramIdx == paramIdx) return v;
  }
  return -1;
}

double IControl::GetValue(int valIdx) const {
  return validValIdx(valIdx) ? vals_[static_cast<size_t>(valIdx)].value : 0.0;
}

const IParam* IControl::GetParam(int valIdx) const {
  const int paramIdx = GetParamIdx(valIdx);
  // Null before SetDelegate and for an unbound slot.
  if (paramIdx < 0 || !delegate_) return nullptr;
  return delegate_->GetParam(paramIdx);
}

void IControl::SetAnimation(IAnimationFunction func, double durationMs) {
  animation_ = std::move(func);
  // Calling again restarts progress at 0.
  animationStart_ = std::chrono::steady_clock::now();
  animationDurationMs_ = durationMs;
}

double IControl::GetAnimationProgress() const {
  if (!animation_) return 0.0;
  // A non-positive duration counts as finished, so EndAnimationWhenDue ends it on the first frame.
  if (animationDurationMs_ <= 0.0) return 1.0;
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - animationStart_;
  // Capped at 1: after 50 ms of a 100 ms animation this gives 0.5, and after 150 ms it gives 1.
  return std::min(elapsed.count() / animationDurationMs_, 1.0);
}

} // namespace qm::gfx
