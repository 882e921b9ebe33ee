// The bitmap controls: which frame shows, how knobs follow the mouse and the
// wheel, how switches and buttons step.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics_fixture.h"

namespace {

using namespace graphics_test;
using EDirection = IKnobControlBase::EDirection;

// FrameForValue turns a normalised value into a 1-based frame number. The expectations match
// rounding value × (nFrames − 1) to the nearest whole number and adding one: with 65 frames,
// 0.0079 × 64 = 0.506 rounds to 1 and gives frame 2, while 0.0078 × 64 = 0.499 gives frame 1.
// Values outside 0..1 clamp to the first or last frame, and a strip of zero or one frame gives
// frame 1.
TEST(IBitmapBase, FrameForValueFollowsTheValueBands) {
  struct Case {
    double value;
    int nFrames;
    int frame;
  };
  const Case cases[] = {
      {0.0078, 65, 1}, // just under 1/128
      {0.0079, 65, 2}, {0.0, 65, 1}, {1.0, 65, 65}, {0.5, 65, 33}, {-0.3, 65, 1}, // below the strip
      {1.4, 65, 65},                                                              // above it
      {0.24, 3, 1},    {0.26, 3, 2}, {0.76, 3, 3},  {0.9, 1, 1}, // one frame always shows frame 1
      {0.9, 0, 1},
  };
  for (const Case& c : cases) {
    // The streamed value names the failing case in the report.
    EXPECT_EQ(IBitmapBase::FrameForValue(c.value, c.nFrames), c.frame) << c.value;
  }
}

class BitmapControls : public EditorTest {
protected:
  void SetUp() override {
    // writeStrip stacks the frames downwards, so this knob strip is 40 units wide and 65 × 40
    // high. One frame of it sets the size of a knob.
    writeStrip(resources / "knob.png", 40, 40, 65);
    writeStrip(resources / "switch3.png", 20, 30, 3);
    writeStrip(resources / "switch2.png", 20, 30, 2);
    open();
    // Opening the editor already talks to the host, so that traffic is dropped here. Each test
    // then sees only the calls it causes itself.
    host.calls.clear();
  }

  // Every knob sits at (10, 10) and turns vertically. The first frame of the strip fixes its size,
  // so a 40 x 40 frame covers (10, 10) to (50, 50).
  IBKnobControl* knob(int param, double gearing, const char* strip = "knob.png", int frames = 65) {
    return attach(std::make_unique<IBKnobControl>(10, 10, ui->LoadBitmap(strip, frames), param,
                                                  EDirection::Vertical, gearing));
  }
};

TEST_F(BitmapControls, KnobTakesItsSizeFromOneFrame) {
  IBKnobControl* k = knob(kCutoff, 4.0);
  EXPECT_EQ(k->GetRECT(), IRECT(10, 10, 50, 50));
  EXPECT_EQ(k->GetBitmap().N(), 65);
}

// With gearing 4, dragging by the knob's own height of 40 units moves the value 40 / 40 / 4 =
// 0.25. Shift or Control makes the move ten times finer, 0.025.
TEST_F(BitmapControls, DraggingByTheKnobsHeightMovesAQuarterWithGearingFour) {
  struct Case {
    IMouseMod mod;
    double change;
  };
  IMouseMod control = leftButton();
  control.C = true;
  const Case cases[] = {
      {leftButton(), 0.25},
      {withShift(leftButton()), 0.025},
      {control, 0.025},
  };
  IBKnobControl* k = knob(kCutoff, 4.0);
  for (const Case& c : cases) {
    // Each case starts again from 0.5, so the changes from earlier cases do not add up.
    k->SetValueFromUserInput(0.5);
    ui->OnMouseDown(20, 20, c.mod);
    // 40 units upwards, in two moves
    ui->OnMouseDrag(20, 0, 0, -25, c.mod);
    ui->OnMouseDrag(20, -15, 0, -15, c.mod);
    ui->OnMouseUp(20, -15, c.mod);
    EXPECT_NEAR(k->GetValue(), 0.5 + c.change, 1e-9);
    // The parameter is checked more loosely than the control because kCutoff has a step of 0.001.
    EXPECT_NEAR(plugin.GetParam(kCutoff)->Value(), 0.5 + c.change, 1e-3);
  }
}

TEST_F(BitmapControls, OvershootAndBackRespondsAtOnce) {
  // Cutoff opens at its default of 0.5. With gearing 1 the full range takes 40 units, so a drag of
  // 120 units upwards asks for 0.5 + 3 and is clamped to 1. Moving 4 units back down then gives 1
  // − 4/40 = 0.9 straight away; the overshoot is not kept.
  IBKnobControl* k = knob(kCutoff, 1.0);
  ui->OnMouseDown(20, 20, leftButton());
  ui->OnMouseDrag(20, -100, 0, -120, leftButton()); // three heights past the top
  EXPECT_EQ(k->GetValue(), 1.0);
  ui->OnMouseDrag(20, -96, 0, 4, leftButton());
  EXPECT_NEAR(k->GetValue(), 0.9, 1e-9);
  ui->OnMouseUp(20, -96, leftButton());
}

TEST_F(BitmapControls, AStepped3PositionKnobSnapsToItsPositions) {
  // The three-frame strip is 20 x 30, so the knob covers (10, 10) to (30, 40) and 30 units span
  // the whole range. kOctave has three entries, so the only values allowed are 0, 0.5 and 1.
  IBKnobControl* k = knob(kOctave, 1.0, "switch3.png", 3);
  EXPECT_EQ(k->GetRECT(), IRECT(10, 10, 30, 40));
  k->SetValueFromUserInput(0.0);
  ui->OnMouseDown(20, 20, leftButton());
  std::vector<double> seen;
  for (int step = 0; step < 12; ++step) {
    ui->OnMouseDrag(20, 20, 0, -3, leftButton()); // 36 of 30 units in all
    seen.push_back(k->GetValue());
  }
  ui->OnMouseUp(20, 20, leftButton());
  for (double v : seen) EXPECT_TRUE(v == 0.0 || v == 0.5 || v == 1.0) << v;
  EXPECT_EQ(seen[1], 0.0); // 6/30 = 0.2 of the range: still the first position
  EXPECT_EQ(seen[3], 0.5); // 12/30 = 0.4
  EXPECT_EQ(seen.back(), 1.0);
  // The last position, 1.0, is the third enum entry, index 2.
  EXPECT_EQ(plugin.GetParam(kOctave)->Value(), 2.0);
}

TEST_F(BitmapControls, KnobHidesAndHoldsTheCursorWhileDragging) {
  knob(kCutoff, 4.0);
  // The mouse down on the knob hides and locks the cursor, and the mouse up shows it again.
  ui->OnMouseDown(20, 20, leftButton());
  EXPECT_TRUE(platform->CursorHidden());
  EXPECT_TRUE(platform->CursorLocked());
  ui->OnMouseUp(20, 20, leftButton());
  EXPECT_FALSE(platform->CursorHidden());
}

// Each wheel event moves an integer parameter by exactly one step, 1/127 for kKey. The sign of the
// delta picks the direction and a zero delta does nothing. A continuous parameter instead moves
// 0.01 per unit of delta, or 0.001 with Shift, and is clamped at 1.
TEST_F(BitmapControls, WheelStepsSteppedParametersAndNudgesContinuousOnes) {
  struct Case {
    int param;
    double start;
    float delta;
    IMouseMod mod;
    double expected;
  };
  const Case cases[] = {
      {kKey, 60.0 / 127, 1.f, IMouseMod(), 61.0 / 127},
      {kKey, 60.0 / 127, 7.5f, IMouseMod(), 61.0 / 127}, // one step whatever the delta
      {kKey, 60.0 / 127, -3.f, IMouseMod(), 59.0 / 127},
      {kKey, 60.0 / 127, 0.f, IMouseMod(), 60.0 / 127},
      {kKey, 1.0, 1.f, IMouseMod(), 1.0}, // the top stays
      {kCutoff, 0.5, 2.f, IMouseMod(), 0.52},
      {kCutoff, 0.5, -1.f, withShift(IMouseMod()), 0.499},
      {kCutoff, 0.995, 1.f, IMouseMod(), 1.0}, // clamped
  };
  for (const Case& c : cases) {
    IBKnobControl* k = knob(c.param, 4.0);
    k->SetValueFromUserInput(c.start);
    // Setting the start value also reaches the host, so that traffic is cleared here.
    host.calls.clear();
    ui->OnMouseWheel(20, 20, c.mod, c.delta);
    EXPECT_NEAR(k->GetValue(), c.expected, 1e-9) << c.param << " " << c.delta;
    // One host gesture around each turn of the wheel; no turn, no gesture.
    if (c.delta == 0.f) {
      EXPECT_TRUE(host.calls.empty());
    } else {
      // At least three calls: the begin, the edit itself, and the end.
      ASSERT_GE(host.calls.size(), 3u);
      EXPECT_EQ(host.calls.front(), "begin " + std::to_string(c.param));
      EXPECT_EQ(host.calls.back(), "end " + std::to_string(c.param));
    }
    k->Hide(true); // the next case's knob is in front anyway
  }
}

TEST_F(BitmapControls, SwitchStepsThroughItsFramesAndWraps) {
  // This switch is bound to kOnOff, whose default is 0. Each click on it goes 0 → 1 → 0.
  auto* two =
      attach(std::make_unique<IBSwitchControl>(100, 10, ui->LoadBitmap("switch2.png", 2), kOnOff));
  // This switch is unbound and has three frames, so its values are 0, 0.5 and 1. After the last
  // one it wraps back to 0.
  auto* three = attach(
      std::make_unique<IBSwitchControl>(150, 10, ui->LoadBitmap("switch3.png", 3), kNoParameter));
  EXPECT_EQ(two->GetNumStates(), 2);
  std::vector<double> twoSeen, threeSeen;
  for (int i = 0; i < 4; ++i) {
    click(105, 15);
    twoSeen.push_back(two->GetValue());
    click(155, 15);
    threeSeen.push_back(three->GetValue());
  }
  EXPECT_EQ(twoSeen, (std::vector<double>{1, 0, 1, 0}));
  EXPECT_EQ(threeSeen, (std::vector<double>{0.5, 1, 0, 0.5}));
  // Four toggles, an even number, leave kOnOff where it started.
  EXPECT_EQ(plugin.GetParam(kOnOff)->Value(), 0.0);
}

// A mouse down/up toggles kOnOff (index 2) to 1, and the double click that follows toggles it back
// to 0. Each toggle is sent to the host as its own begin, set, inform and end.
TEST_F(BitmapControls, ADoubleClickOnASwitchStepsItAgain) {
  auto* sw =
      attach(std::make_unique<IBSwitchControl>(100, 10, ui->LoadBitmap("switch2.png", 2), kOnOff));
  ui->OnMouseDown(105, 15, leftButton());
  ui->OnMouseUp(105, 15, leftButton());
  ui->OnMouseDblClick(105, 15, leftButton());
  ui->OnMouseUp(105, 15, leftButton());
  EXPECT_EQ(sw->GetValue(), 0.0) << "toggled twice";
  EXPECT_EQ(host.calls, (Calls{"begin 2", "set 2 1.000000", "inform 2 1.000000", "end 2", "begin 2",
                               "set 2 0.000000", "inform 2 0.000000", "end 2"}));
}

// An enum parameter gives one state per entry (kOctave: 3). An integer parameter gives one per
// value (kKey: 0..127, so 128). An unbound switch uses the count passed as the fourth constructor
// argument.
TEST_F(BitmapControls, SwitchStateCountComesFromTheParameterRange) {
  struct Switch : ISwitchControlBase {
    using ISwitchControlBase::ISwitchControlBase;
    // Switch adds only an empty Draw, so the test checks the base's stepping alone.
    void Draw(Graphics&) override {}
  };
  auto* octave = attach(std::make_unique<Switch>(IRECT(0, 0, 10, 10), kOctave));
  auto* key = attach(std::make_unique<Switch>(IRECT(0, 0, 10, 10), kKey));
  auto* free = attach(std::make_unique<Switch>(IRECT(0, 0, 10, 10), kNoParameter, nullptr, 4));
  EXPECT_EQ(octave->GetNumStates(), 3);
  EXPECT_EQ(key->GetNumStates(), 128);
  EXPECT_EQ(free->GetNumStates(), 4);

  octave->SetValue(0.0);
  std::vector<double> seen;
  for (int i = 0; i < 4; ++i) {
    // OnMouseDown is called straight on the control, not sent through the editor's mouse handling.
    octave->OnMouseDown(0, 0, leftButton());
    seen.push_back(octave->GetValue());
  }
  EXPECT_EQ(seen, (std::vector<double>{0.5, 1, 0, 0.5}));
}

// Each click of a double click fires the action, so a click followed by a double click counts two
// presses.
TEST_F(BitmapControls, AButtonPressesWithEveryClickOfADoubleClick) {
  int presses = 0;
  auto* button = attach(std::make_unique<IBButtonControl>(200, 10, ui->LoadBitmap("switch2.png", 2),
                                                          [&](IControl*) { ++presses; }));
  ui->OnMouseDown(205, 15, leftButton());
  ui->OnMouseUp(205, 15, leftButton());
  ui->OnMouseDblClick(205, 15, leftButton());
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(button->GetValue(), 1.0);
  EXPECT_EQ(button->GetParamIdx(), kNoParameter);
}

// An unbound bitmap control shows its first frame, frameColor(0), at a point inside it. A value
// from the delegate of 1.0 selects the second frame, which appears after the next tick.
TEST_F(BitmapControls, AnUnboundBitmapShowsFrameOneUntilTheEditorSetsIt) {
  auto* indicator =
      attach(std::make_unique<IBitmapControl>(300, 100, ui->LoadBitmap("switch2.png", 2)));
  platform->Tick();
  EXPECT_EQ(platform->PixelAt(305, 105), frameColor(0));
  indicator->SetValueFromDelegate(1.0);
  platform->Tick();
  EXPECT_EQ(platform->PixelAt(305, 105), frameColor(1));
}

} // namespace
