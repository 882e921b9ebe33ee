// The control base: its defaults, the value traffic in both directions,
// peers and actions, and attaching.
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace graphics_test;

class ControlTest : public EditorTest {};

// The control is built without being attached to an editor.
TEST_F(ControlTest, ANewControlHasTheDefaultsTheEditorRelieson) {
  ProbeControl control(IRECT(10, 10, 50, 30), kCutoff);
  EXPECT_EQ(control.GetTargetRECT(), control.GetRECT());
  EXPECT_EQ(control.NVals(), 1);
  EXPECT_EQ(control.GetValue(), 0.0);
  EXPECT_TRUE(control.IsDirty());
  EXPECT_FALSE(control.IsHidden());
  EXPECT_FALSE(control.IsDisabled());
  EXPECT_TRUE(control.GetPromptDisabled());
  EXPECT_FALSE(control.GetDblAsSingleClick());
  EXPECT_EQ(control.GetTextEntryLength(), 7);
  EXPECT_EQ(control.GetBlend().mWeight, 1.f);
  EXPECT_EQ(control.GetText().mSize, 14.f);
  EXPECT_STREQ(control.GetText().mFont, "Roboto-Regular");
  EXPECT_EQ(control.GetText().mAlign, EAlign::Center);
  EXPECT_EQ(control.GetText().mVAlign, EVAlign::Middle);

  // Disabling fades the control by lowering its blend weight to 0.25. Enabling puts the weight
  // back to 1.
  control.SetDisabled(true);
  EXPECT_EQ(control.GetBlend().mWeight, 0.25f);
  control.SetDisabled(false);
  EXPECT_EQ(control.GetBlend().mWeight, 1.f);
}

// SetDirty(false) clamps the value (1.7 becomes 1.0) but sends nothing and runs no action.
// SetDirty(true) sends set and inform for parameter 0 to the host and runs the action. It also
// copies the value to the other control bound to kCutoff, but not to the one bound to kLevel.
TEST_F(ControlTest, SetDirtyClampsSendsToTheParameterAndUpdatesPeers) {
  ProbeControl *knob = nullptr, *peer = nullptr, *other = nullptr;
  open([&](Graphics& g) {
    knob = g.AttachControl(std::make_unique<ProbeControl>(IRECT(10, 10, 50, 50), kCutoff));
    peer = g.AttachControl(std::make_unique<ProbeControl>(IRECT(60, 10, 100, 50), kCutoff));
    other = g.AttachControl(std::make_unique<ProbeControl>(IRECT(110, 10, 150, 50), kLevel));
  });
  int actions = 0;
  knob->SetActionFunction([&](IControl*) { ++actions; });
  // The open pushed every parameter's value, so the host traffic from that is cleared first.
  host.calls.clear();

  knob->SetValue(1.7);
  knob->SetDirty(false);
  EXPECT_EQ(knob->GetValue(), 1.0);
  EXPECT_TRUE(host.calls.empty()) << "without action nothing is sent";
  EXPECT_EQ(actions, 0);

  knob->SetValue(0.25);
  knob->SetDirty(true);
  EXPECT_EQ(host.calls, (Calls{"set 0 0.250000", "inform 0 0.250000"}));
  EXPECT_DOUBLE_EQ(plugin.GetParam(kCutoff)->Value(), 0.25);
  EXPECT_EQ(peer->GetValue(), 0.25);
  // Level's default of 2 on -10..10 normalises to (2 + 10) / 20 = 0.6.
  EXPECT_DOUBLE_EQ(other->GetValue(), 0.6); // Level: its default 2 on -10..10, from the open
  EXPECT_EQ(actions, 1);
}

TEST_F(ControlTest, UserInputActsOnlyOnAChange) {
  ProbeControl* control = nullptr;
  open([&](Graphics& g) {
    control = g.AttachControl(std::make_unique<ProbeControl>(IRECT(10, 10, 50, 50), kCutoff));
  });
  int actions = 0;
  control->SetActionFunction([&](IControl*) { ++actions; });
  control->SetValueFromUserInput(0.5); // already 0.5 (the default, pushed at open)
  EXPECT_EQ(actions, 0);
  control->SetValueFromUserInput(0.75);
  EXPECT_EQ(actions, 1);
  EXPECT_DOUBLE_EQ(plugin.GetParam(kCutoff)->Value(), 0.75);
}

// Slot 0 is bound to kLevel and slot 1 to kKey. SetValueToDefault with an index resets only that
// slot: kKey's default 60 becomes 60/127, and slot 0 stays 0.
TEST_F(ControlTest, ValueToDefaultUsesTheParameterDefaultPerSlot) {
  open();
  auto* pair = attach(std::make_unique<ProbeControl>(IRECT(10, 10, 50, 50),
                                                     std::initializer_list<int>{kLevel, kKey}));
  pair->SetValue(0.0, 0);
  pair->SetValue(0.0, 1);
  pair->SetValueToDefault(1);
  EXPECT_EQ(pair->GetValue(0), 0.0);
  EXPECT_DOUBLE_EQ(pair->GetValue(1), 60.0 / 127.0);
  pair->SetValueToDefault(); // all slots
  EXPECT_DOUBLE_EQ(pair->GetValue(0), 0.6);
  // This control maps no position to a slot. LinkedToParam gives the slot that is bound to a
  // parameter, or -1 if none is.
  EXPECT_EQ(pair->GetValIdxForPos(20, 20), kNoValIdx);
  EXPECT_EQ(pair->LinkedToParam(kKey), 1);
  EXPECT_EQ(pair->LinkedToParam(kCutoff), -1);
}

// AttachControl runs OnInit, with the delegate and UI already set, then OnResize, OnRescale and
// OnAttached, in that order. It records the group and the tag. A second control with tag 7 is
// refused: the call returns null and the control count stays the same. kNoTag may be used any
// number of times.
TEST_F(ControlTest, AttachingRunsTheHooksInOrderAndRefusesADuplicateTag) {
  struct Hooks : ProbeControl {
    using ProbeControl::ProbeControl;
    void OnInit() override { events.push_back(GetDelegate() && GetUI() ? "init" : "init alone"); }
    void OnResize() override { events.push_back("resize"); }
    void OnRescale() override { events.push_back("rescale"); }
    void OnAttached() override { events.push_back("attached"); }
  };
  Graphics& g = open();
  auto* first = g.AttachControl(std::make_unique<Hooks>(IRECT(0, 0, 10, 10)), 7, "group");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->events, (Calls{"init", "resize", "rescale", "attached"}));
  EXPECT_EQ(first->GetGroup(), "group");
  EXPECT_EQ(g.GetControlWithTag(7), first);

  const int before = g.NControls();
  EXPECT_EQ(g.AttachControl(std::make_unique<Hooks>(IRECT(0, 0, 10, 10)), 7), nullptr);
  EXPECT_EQ(g.NControls(), before);
  EXPECT_NE(g.AttachControl(std::make_unique<Hooks>(IRECT(0, 0, 10, 10)), kNoTag), nullptr);
  EXPECT_NE(g.AttachControl(std::make_unique<Hooks>(IRECT(0, 0, 10, 10)), kNoTag), nullptr);
}

// Only a change between over and not-over marks the control dirty. A second OnMouseOver, or
// OnMouseOut while already out, leaves it clean.
TEST_F(ControlTest, MouseOverAndOutMarkDirtyOnlyOnAChange) {
  ProbeControl control(IRECT(0, 0, 10, 10));
  control.SetClean();
  control.OnMouseOver(1, 1, IMouseMod());
  EXPECT_TRUE(control.GetMouseIsOver());
  EXPECT_TRUE(control.IsDirty());
  control.SetClean();
  control.OnMouseOver(2, 2, IMouseMod());
  EXPECT_FALSE(control.IsDirty());
  control.OnMouseOut();
  EXPECT_FALSE(control.GetMouseIsOver());
  EXPECT_TRUE(control.IsDirty());
  control.SetClean();
  control.OnMouseOut();
  EXPECT_FALSE(control.IsDirty());
}

TEST_F(ControlTest, AnimationKeepsAControlDirtyUntilItEnds) {
  struct Button : IButtonControlBase {
    using IButtonControlBase::IButtonControlBase;
    void Draw(Graphics&) override {}
  };
  open();
  auto* button = attach(std::make_unique<Button>(
      IRECT(0, 0, 10, 10), [](IControl* c) { c->SetAnimation(EndAnimationWhenDue, 0.0); }));
  int ended = 0;
  button->SetAnimationEndActionFunction([&](IControl*) { ++ended; });
  click(5, 5);
  EXPECT_EQ(button->GetValue(), 1.0);
  EXPECT_TRUE(button->GetAnimationFunction() != nullptr);
  // The animation ends on this tick. That sets the value back to 0, runs the end action once and
  // clears the animation function.
  platform->Tick(); // the animation step ends the zero-length animation
  EXPECT_EQ(button->GetValue(), 0.0);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(button->GetAnimationFunction() != nullptr);
}

TEST_F(ControlTest, ValuesFromThePluginReachEveryBoundSlotAndConvertRealValues) {
  open();
  auto* a = attach(std::make_unique<ProbeControl>(IRECT(0, 0, 10, 10), kLevel));
  auto* b = attach(std::make_unique<ProbeControl>(IRECT(0, 0, 10, 10),
                                                  std::initializer_list<int>{kCutoff, kLevel}));
  plugin.calls.clear();
  // Passing false gives a real value, so 5 on -10..10 becomes (5 + 10) / 20 = 0.75. It reaches
  // every slot bound to kLevel, including slot 1 of b.
  delegate.SendParameterValueFromDelegate(kLevel, 5.0, false); // real value on -10..10
  EXPECT_DOUBLE_EQ(a->GetValue(), 0.75);
  EXPECT_DOUBLE_EQ(b->GetValue(1), 0.75);
  EXPECT_EQ(plugin.calls, Calls{"changeUI 4 4"});

  auto* tagged = ui->AttachControl(std::make_unique<ProbeControl>(IRECT(0, 0, 10, 10)), 42);
  // SendControlValueFromDelegate finds its control by tag, not by parameter.
  delegate.SendControlValueFromDelegate(42, 0.3);
  EXPECT_DOUBLE_EQ(tagged->GetValue(), 0.3);
  delegate.SendControlValueFromDelegate(43, 0.9); // no such tag: nothing
}

} // namespace
