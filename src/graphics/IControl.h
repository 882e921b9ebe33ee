// IControl: the base of everything the editor shows or the user touches.
//
// A control has a draw rectangle (what it paints, and what is redrawn when
// it is dirty), a target rectangle (where the mouse hits it) and value
// slots: one normalised value 0..1 per slot, each optionally bound to a
// plug-in parameter. Values from the user go out through SetDirty with
// action (to the parameter, then to every peer bound to the same
// parameter); values from the plug-in come in through SetValueFromDelegate
// and are ignored while the user holds the control.
//
// Controls are owned by their Graphics and live until it is destroyed.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/iparam.h"
#include "framework/midi.h"
#include "graphics/IGraphicsStructs.h"

namespace qm::gfx {

class Graphics;
class GraphicsEditorDelegate;
class IControl;
class IPopupMenu;

inline constexpr int kNoParameter = -1;
inline constexpr int kNoValIdx = -1;
inline constexpr int kNoTag = -1;

using IActionFunction = std::function<void(IControl*)>;
using IAnimationFunction = std::function<void(IControl*)>;

// An animation function that ends the animation once its duration passed.
void EndAnimationWhenDue(IControl* control);

class IControl {
public:
  static constexpr float kDisabledBlendWeight = 0.25f;
  static constexpr int kDefaultTextEntryLength = 7;

  // One slot, bound to paramIdx (kNoParameter for none), value 0.
  explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter,
                    IActionFunction action = nullptr);
  // One slot per listed parameter.
  IControl(const IRECT& bounds, std::initializer_list<int> params,
           IActionFunction action = nullptr);
  IControl(const IRECT& bounds, IActionFunction action);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // --- Mouse and keys ---
  // With the right button: PromptUserInput for the slot under the mouse.
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod) { (void)x, (void)y, (void)mod; }
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
    (void)x, (void)y, (void)dX, (void)dY, (void)mod;
  }
  // SetValueToDefault for the slot under the mouse.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {
    (void)x, (void)y, (void)mod, (void)d;
  }
  // True when the key was handled.
  virtual bool OnKeyDown(float x, float y, const IKeyPress& key) {
    (void)x, (void)y, (void)key;
    return false;
  }
  virtual bool OnKeyUp(float x, float y, const IKeyPress& key) {
    (void)x, (void)y, (void)key;
    return false;
  }
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();

  // --- Life cycle ---
  virtual void OnRescale() {}
  virtual void OnResize() {}
  virtual void OnInit() {}
  virtual void OnAttached() {}
  virtual void OnMidi(const IMidiMsg& msg) { (void)msg; }

  // --- Menus and text entry ---
  // Items appended to the host's menu for this control's parameter.
  virtual void CreateContextMenu(IPopupMenu& menu) { (void)menu; }
  // menu: the (sub)menu chosen in, or null when dismissed. The default takes
  // the chosen index as the parameter's real value (prompt menus).
  virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx);
  virtual void OnTextEntryCompletion(const char* str, int valIdx) { (void)str, (void)valIdx; }
  // An item of ours in the host's menu was chosen (its index as tag).
  virtual void OnContextSelection(int itemSelected) { (void)itemSelected; }

  // --- Drawing ---
  virtual void Draw(Graphics& g) = 0;

  // --- Values ---
  virtual void SetParamIdx(int paramIdx, int valIdx = 0);
  // The slot under the point: 0 for a one-slot control, -1 (all) otherwise.
  virtual int GetValIdxForPos(float x, float y) const;
  // From the plug-in: ignored while captured, otherwise stored and marked
  // dirty without action when it differs.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // From the user: stored and marked dirty with action when it differs.
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  // Each resolved slot gets its parameter's default, then SetDirty(true).
  virtual void SetValueToDefault(int valIdx = kNoValIdx);
  // Stores the value; nothing else.
  virtual void SetValue(double value, int valIdx = 0);
  virtual void SetPosition(float x, float y);
  virtual void SetSize(float w, float h);
  virtual void Hide(bool hide);
  virtual void SetDisabled(bool disable);
  virtual bool IsHit(float x, float y) const { return targetRect_.Contains(x, y); }
  // Clamps the resolved slots to [0, 1] and sets the dirty flag; with
  // triggerAction also sends bound slots to the plug-in, updates their peers
  // and runs the action function.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  virtual void SetClean() { dirty_ = false; }
  // True while an animation runs, otherwise the dirty flag.
  virtual bool IsDirty() { return animation_ ? true : dirty_; }
  virtual void OnEndAnimation();
  // Asks the user for a new value of the slot (a menu of the parameter's
  // texts, else a text field), unless the prompt is disabled.
  void PromptUserInput(int valIdx = 0);
  void PromptUserInput(const IRECT& bounds, int valIdx = 0);

  // --- Slots ---
  int NVals() const { return static_cast<int>(vals_.size()); }
  int GetParamIdx(int valIdx = 0) const;
  // The first slot bound to paramIdx, or -1.
  int LinkedToParam(int paramIdx) const;
  double GetValue(int valIdx = 0) const;
  // The parameter bound to the slot, or null.
  const IParam* GetParam(int valIdx = 0) const;

  // --- Geometry and flags ---
  const IRECT& GetRECT() const { return rect_; }
  const IRECT& GetTargetRECT() const { return targetRect_; }
  void SetTargetAndDrawRECTs(const IRECT& r) { rect_ = targetRect_ = r; }
  const std::string& GetGroup() const { return group_; }
  void SetGroup(const char* group) { group_ = group ? group : ""; }
  const IText& GetText() const { return text_; }
  void SetText(const IText& text) { text_ = text; }
  const IBlend& GetBlend() const { return blend_; }
  int GetTextEntryLength() const { return textEntryLength_; }
  bool IsHidden() const { return hidden_; }
  bool IsDisabled() const { return disabled_; }
  bool GetPromptDisabled() const { return promptDisabled_; }
  void DisablePrompt(bool disable) { promptDisabled_ = disable; }
  bool GetDblAsSingleClick() const { return dblAsSingleClick_; }
  void SetDblAsSingleClick(bool single) { dblAsSingleClick_ = single; }
  bool GetMouseOverWhenDisabled() const { return mouseOverWhenDisabled_; }
  bool GetMouseEventsWhenDisabled() const { return mouseEventsWhenDisabled_; }
  void SetMouseEventsWhenDisabled(bool allow) { mouseEventsWhenDisabled_ = allow; }
  bool GetIgnoreMouse() const { return ignoreMouse_; }
  void SetIgnoreMouse(bool ignore) { ignoreMouse_ = ignore; }
  bool GetMouseIsOver() const { return mouseIsOver_; }

  // --- Owner (set when attached) ---
  Graphics* GetUI() const { return graphics_; }
  GraphicsEditorDelegate* GetDelegate() const { return delegate_; }
  void SetDelegate(GraphicsEditorDelegate& delegate) { delegate_ = &delegate; }
  void SetGraphics(Graphics& graphics) { graphics_ = &graphics; }

  // --- Actions and animation ---
  void SetActionFunction(IActionFunction action) { action_ = std::move(action); }
  // While an animation function is set the control is redrawn every frame
  // and the function runs once per frame (Animate).
  void SetAnimation(IAnimationFunction func, double durationMs = 0.0);
  void SetAnimationEndActionFunction(IActionFunction action) { animationEnd_ = std::move(action); }
  const IAnimationFunction& GetAnimationFunction() const { return animation_; }
  // 0 at the start of the animation, 1 once its duration passed.
  double GetAnimationProgress() const;
  void Animate() {
    if (animation_) animation_(this);
  }

protected:
  struct Slot {
    int paramIdx = kNoParameter;
    double value = 0.0;
  };
  // The slots SetDirty and friends act on: slot 0 for a one-slot control,
  // every slot for kNoValIdx, else the one given.
  template <class F>
  void forValIdx(int valIdx, F&& f) {
    if (NVals() == 1) {
      f(0);
    } else if (valIdx == kNoValIdx) {
      for (int i = 0; i < NVals(); ++i) f(i);
    } else if (valIdx >= 0 && valIdx < NVals()) {
      f(valIdx);
    }
  }
  bool validValIdx(int valIdx) const { return valIdx >= 0 && valIdx < NVals(); }

  IRECT rect_;
  IRECT targetRect_;
  std::string group_;
  IText text_;
  IBlend blend_;
  int textEntryLength_ = kDefaultTextEntryLength;
  bool dirty_ = true;
  bool hidden_ = false;
  bool disabled_ = false;
  bool promptDisabled_ = true;
  bool dblAsSingleClick_ = false;
  bool mouseOverWhenDisabled_ = false;
  bool mouseEventsWhenDisabled_ = false;
  bool ignoreMouse_ = false;
  bool mouseIsOver_ = false;
  GraphicsEditorDelegate* delegate_ = nullptr;
  Graphics* graphics_ = nullptr;
  IActionFunction action_;
  IAnimationFunction animation_;
  IActionFunction animationEnd_;
  std::chrono::steady_clock::time_point animationStart_;
  double animationDurationMs_ = 0.0;
  std::vector<Slot> vals_;
};

} // namespace qm::gfx
