// Mouse and key dispatch: which control gets an event, the host edit
// gesture around it, the host's menu on a right click, and automation
// against a held control.
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace graphics_test;

// Fixture whose background covers the whole window at index 0 and catches clicks nothing in front
// takes. knob is bound to kCutoff, which the host sees as parameter 0, and label has a negative
// index.
class MouseDispatch : public EditorTest {
protected:
  // A background covering the window (index 0) and two controls in front.
  void SetUp() override {
    open([this](Graphics& g) {
      background = g.AttachControl(std::make_unique<ProbeControl>(g.GetBounds()));
      knob = g.AttachControl(std::make_unique<ProbeControl>(IRECT(10, 10, 60, 60), kCutoff));
      label = g.AttachControl(std::make_unique<ProbeControl>(IRECT(100, 10, 150, 60), -96));
    });
    host.calls.clear();
  }

  ProbeControl* background = nullptr;
  ProbeControl* knob = nullptr;
  ProbeControl* label = nullptr;
};

TEST_F(MouseDispatch, ALeftDragOfABoundControlIsOneHostGesture) {
  ui->OnMouseDown(20, 20, leftButton());
  ui->OnMouseDrag(20, 15, 0, -5, leftButton());
  ui->OnMouseDrag(20, 15, 0, 0, leftButton()); // no movement: not delivered
  // A value change during the gesture reaches the host as a set and an inform inside the begin/end
  // pair.
  knob->SetValueFromUserInput(0.6);
  ui->OnMouseUp(20, 15, leftButton());
  EXPECT_EQ(knob->events, (Calls{"down L", "drag 0 -5", "up"}));
  EXPECT_EQ(host.calls, (Calls{"begin 0", "set 0 0.600000", "inform 0 0.600000", "end 0"}));
  EXPECT_FALSE(ui->ControlIsCaptured());
}

// A right click on a bound control opens the host's context menu at the click point, with no edit
// gesture and no event for the control.
TEST_F(MouseDispatch, RightClickOnABoundControlOpensTheHostMenuAndNeverReachesIt) {
  ui->OnMouseDown(20, 30, rightButton());
  ui->OnMouseUp(20, 30, rightButton());
  EXPECT_EQ(host.calls, Calls{"contextMenu 0"}) << "no begin or end edit";
  ASSERT_EQ(host.menus.size(), 1u);
  EXPECT_EQ(host.menus[0].x, 20);
  EXPECT_EQ(host.menus[0].y, 30);
  EXPECT_TRUE(knob->events.empty());
  EXPECT_FALSE(ui->ControlIsCaptured());

  // At draw scale 0.5 the menu opens at the click point in window points.
  ui->SetScaleConstraints(0.25f, 2.f);
  ui->Resize(400, 300, 0.5f);
  ui->OnMouseDown(20, 30, rightButton());
  ASSERT_EQ(host.menus.size(), 2u);
  EXPECT_EQ(host.menus[1].x, 10);
  EXPECT_EQ(host.menus[1].y, 15);

  // The host gets it in its units, pixels, as it gets the window's size.
  delegate.SetScreenScale(2.f);
  ui->OnMouseDown(20, 30, rightButton());
  ASSERT_EQ(host.menus.size(), 3u);
  EXPECT_EQ(host.menus[2].x, 20);
  EXPECT_EQ(host.menus[2].y, 30);
}

// With hasContextMenu false the click is swallowed: the host is not asked, and the control still
// gets nothing.
TEST_F(MouseDispatch, WithoutAHostMenuARightClickOnABoundControlDoesNothing) {
  host.hasContextMenu = false;
  ui->OnMouseDown(20, 30, rightButton());
  ui->OnMouseUp(20, 30, rightButton());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(knob->events.empty());
}

// Items a control adds in CreateContextMenu reach the host with their position as tag and with
// their disabled flag. The host's choice comes back to the control as a context event with that
// tag.
TEST_F(MouseDispatch, TheControlsOwnMenuItemsComeBackThroughTheHostMenu) {
  struct WithItems : ProbeControl {
    using ProbeControl::ProbeControl;
    void CreateContextMenu(IPopupMenu& menu) override {
      menu.AddItem("Learn");
      menu.AddItem("Forget", IPopupMenu::kAppend, IPopupMenu::Item::kDisabled);
    }
  };
  auto* control = attach(std::make_unique<WithItems>(IRECT(200, 10, 250, 60), kLevel));
  ui->OnMouseDown(210, 20, rightButton());
  ASSERT_EQ(host.menus.size(), 1u);
  const auto& items = host.menus[0].items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "Learn");
  EXPECT_EQ(items[0].tag, 0);
  EXPECT_FALSE(items[0].disabled);
  EXPECT_EQ(items[1].tag, 1);
  EXPECT_TRUE(items[1].disabled);
  host.menus[0].onChoice(0);
  EXPECT_EQ(control->events, Calls{"context 0"});

  // An answer arriving after the editor closed reaches nothing.
  auto late = host.menus[0].onChoice;
  delegate.CloseWindow();
  late(0);
}

// A control with a negative index receives the right click itself, as "down R" and "up", and the
// host hears nothing.
TEST_F(MouseDispatch, RightClickOnAControlWithANegativeIndexReachesItWithR) {
  ui->OnMouseDown(110, 20, rightButton());
  ui->OnMouseUp(110, 20, rightButton());
  EXPECT_EQ(label->events, (Calls{"down R", "up"}));
  EXPECT_TRUE(host.calls.empty());
}

// While the knob is held, the 0.9 sent by the host is not applied, so the value stays at its
// default 0.5. After release, the next host value, 0.8, applies at once.
TEST_F(MouseDispatch, AutomationIsIgnoredWhileTheUserHoldsTheControlAndAppliedAfter) {
  ui->OnMouseDown(20, 20, leftButton());
  delegate.SendParameterValueFromDelegate(kCutoff, 0.9, true);
  EXPECT_EQ(knob->GetValue(), 0.5);
  ui->OnMouseUp(20, 20, leftButton());
  delegate.SendParameterValueFromDelegate(kCutoff, 0.8, true);
  EXPECT_EQ(knob->GetValue(), 0.8);
}

// Hover skips the background at index 0 and reports -1 there, yet a click there reaches it. Moving
// from knob (index 1) to label (index 2) gives the knob an out event, and leaving the window
// resets the index to -1.
TEST_F(MouseDispatch, MouseOverNeverPicksTheBackgroundButClicksDo) {
  ui->EnableMouseOver(true);
  ui->OnMouseOver(300, 200, IMouseMod());
  EXPECT_EQ(ui->GetMouseOverIdx(), -1);
  EXPECT_TRUE(background->events.empty());

  click(300, 200);
  EXPECT_EQ(background->events, (Calls{"down L", "up"}));

  ui->OnMouseOver(20, 20, IMouseMod());
  EXPECT_EQ(ui->GetMouseOverIdx(), 1);
  ui->OnMouseOver(110, 20, IMouseMod());
  EXPECT_EQ(ui->GetMouseOverIdx(), 2);
  EXPECT_EQ(knob->events, (Calls{"over", "out"}));
  ui->OnMouseOut();
  EXPECT_EQ(ui->GetMouseOverIdx(), -1);
  EXPECT_EQ(label->events.back(), "out");
}

// Mouse-over handling starts off, so hovering reports -1 and sends nothing until it or tooltips
// are enabled.
TEST_F(MouseDispatch, WithoutMouseOverHandlingNothingIsHovered) {
  ui->OnMouseOver(20, 20, IMouseMod());
  EXPECT_EQ(ui->GetMouseOverIdx(), -1);
  EXPECT_TRUE(knob->events.empty());
  ui->EnableTooltips(true); // turns mouse-over handling on
  ui->OnMouseOver(20, 20, IMouseMod());
  EXPECT_EQ(knob->events, Calls{"over"});
}

TEST_F(MouseDispatch, HiddenIgnoringAndDisabledControlsLetClicksThrough) {
  // Attached last with the knob's exact rectangle, so it sits in front and takes the click at (20,
  // 20) unless a case lets the click through.
  auto* front = attach(std::make_unique<ProbeControl>(IRECT(10, 10, 60, 60)));
  struct Case {
    const char* what;
    std::function<void()> set;
    bool frontGetsIt;
  };
  const Case cases[] = {
      {"plain", [&] {}, true},
      {"hidden", [&] { front->Hide(true); }, false},
      {"ignoring", [&] { front->SetIgnoreMouse(true); }, false},
      {"disabled", [&] { front->SetDisabled(true); }, false},
      {"disabled but taking events",
       [&] {
         front->SetDisabled(true);
         front->SetMouseEventsWhenDisabled(true);
       },
       true},
  };
  for (const Case& c : cases) {
    // Every flag is reset before each case so that one case's setting cannot leak into the next.
    front->Hide(false);
    front->SetIgnoreMouse(false);
    front->SetDisabled(false);
    front->SetMouseEventsWhenDisabled(false);
    front->events.clear();
    knob->events.clear();
    c.set();
    click(20, 20);
    EXPECT_EQ(!front->events.empty(), c.frontGetsIt) << c.what;
    EXPECT_EQ(!knob->events.empty(), !c.frontGetsIt) << c.what;
  }
}

// A double-click resets the knob from 0.9 to its default 0.5 within a single begin/end pair. It
// never leaves a capture, and only "dblclick" is logged.
TEST_F(MouseDispatch, DoubleClickResetsToDefaultUnlessItActsAsAClick) {
  knob->SetValueFromUserInput(0.9);
  host.calls.clear();
  ui->OnMouseDblClick(20, 20, leftButton());
  ui->OnMouseUp(20, 20, leftButton());
  EXPECT_EQ(knob->GetValue(), 0.5);
  EXPECT_EQ(knob->events, Calls{"dblclick"});
  EXPECT_FALSE(ui->ControlIsCaptured());
  // The reset is one host gesture.
  ASSERT_GE(host.calls.size(), 3u);
  EXPECT_EQ(host.calls.front(), "begin 0");
  EXPECT_EQ(host.calls.back(), "end 0");
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "begin 0"), 1);

  // With double-click treated as a single click, the same input arrives as a plain press and
  // release, and the gesture carries no value change.
  knob->SetDblAsSingleClick(true);
  knob->events.clear();
  host.calls.clear();
  ui->OnMouseDblClick(20, 20, leftButton());
  ui->OnMouseUp(20, 20, leftButton());
  EXPECT_EQ(knob->events, (Calls{"down L", "up"}));
  EXPECT_EQ(host.calls, (Calls{"begin 0", "end 0"}));
}

// The wheel goes to the knob under the pointer. OnKeyDown returns false when the control does not
// handle the key, and also over the background, which never gets keys.
TEST_F(MouseDispatch, WheelAndKeysGoToTheControlUnderThePointer) {
  ui->OnMouseWheel(20, 20, IMouseMod(), 2.f);
  EXPECT_EQ(knob->events, Calls{"wheel 2"});
  IKeyPress key;
  key.VK = kVK_SPACE;
  EXPECT_FALSE(ui->OnKeyDown(20, 20, key)) << "unhandled keys go back to the host";
  EXPECT_FALSE(ui->OnKeyDown(300, 200, key)) << "never the background";
}

// A second press with a modifier set during the drag must not send another begin, so the host sees
// exactly one begin and one end.
TEST_F(MouseDispatch, ASecondButtonDuringADragDoesNotOpenASecondGesture) {
  ui->OnMouseDown(20, 20, leftButton());
  IMouseMod both = leftButton();
  both.C = true;
  ui->OnMouseDown(20, 20, both);
  ui->OnMouseUp(20, 20, leftButton());
  EXPECT_EQ(host.calls, (Calls{"begin 0", "end 0"}));
}

// The kNoParameter slot is skipped. A begin is sent for each bound slot, kLevel (4) then kKey (3),
// and the ends follow in that same order.
TEST_F(MouseDispatch, MultiSlotControlsBracketEveryBoundSlot) {
  auto* pair = attach(std::make_unique<ProbeControl>(
      IRECT(200, 100, 250, 150), std::initializer_list<int>{kLevel, kNoParameter, kKey}));
  click(210, 110);
  EXPECT_EQ(host.calls, (Calls{"begin 4", "begin 3", "end 4", "end 3"}));
  EXPECT_EQ(pair->events, (Calls{"down L", "up"}));
}

// Each touch ID captures the control it went down on. Releasing touch 2 ends only the second
// control's gesture, so the knob stays captured and the host sees begin 0, begin 4, end 4, end 0.
TEST_F(MouseDispatch, TouchesAreCapturedIndependently) {
  auto* second = attach(std::make_unique<ProbeControl>(IRECT(200, 100, 250, 150), kLevel));
  IMouseInfo a{20, 20, 0, 0, leftButton()};
  IMouseInfo b{210, 110, 0, 0, leftButton()};
  a.ms.touchID = 1;
  b.ms.touchID = 2;
  ui->OnMouseDown({a, b});
  a.dY = -3;
  b.dY = 4;
  ui->OnMouseDrag({a, b});
  ui->OnMouseUp({b});
  EXPECT_TRUE(ui->ControlIsCaptured(knob));
  EXPECT_FALSE(ui->ControlIsCaptured(second));
  ui->OnMouseUp({a});
  EXPECT_EQ(knob->events, (Calls{"down L", "drag 0 -3", "up"}));
  EXPECT_EQ(second->events, (Calls{"down L", "drag 0 4", "up"}));
  EXPECT_EQ(host.calls, (Calls{"begin 0", "begin 4", "end 4", "end 0"}));
}

// Closing the window while the knob is held ends the open gesture, so the host is never left with
// a begin without its end.
TEST_F(MouseDispatch, ClosingTheEditorMidDragEndsTheGesture) {
  ui->OnMouseDown(20, 20, leftButton());
  delegate.CloseWindow();
  EXPECT_EQ(host.calls, (Calls{"begin 0", "end 0"}));
}

} // namespace
