// The instrument's small controls on the real panel, driven like a user:
// the split-key menu, the range switches, the MIDI-learn switch, the push
// buttons and the previous/next buttons, and the framework's knobs and
// switches where the panel relies on their gearing and steps.
#include "editor_fixture.h"

#include <algorithm>
#include <thread>

#include "core/param_ids.h"

namespace editor_test {
namespace {

// Indices of panel controls as clickControl and control take them. They are not parameter ids: the
// cutoff knob is control 19, while host calls name kVCFCutoff as 13.
constexpr int kLearnSwitch = 5;
constexpr int kPrevious = 2, kNext = 3;
constexpr int kRangeSyntheSwitch = 12;
constexpr int kSplitKeyControl = 15;
constexpr int kTridentButton = 8;
constexpr int kCutoffKnob = 19;
constexpr int kKbfTrackSwitch = 29;
constexpr int kOutputSyntheButton = 37;
constexpr int kVibratoButton = 68, kEnsembleButton = 69, kBowingButton = 67;

std::string inform(int param, double normalized) {
  // std::to_string prints six decimals, so inform(6, 0.5) gives "inform 6 0.500000". This matches
  // the host's recorded text only when both use the same formatting.
  return "inform " + std::to_string(param) + " " + std::to_string(normalized);
}

// --- Split key ---------------------------------------------------------------------------

TEST(NoteNames, KeysAreNamedFromCMinus2ToG8) {
  struct Case {
    int key;
    const char* name;
  } cases[] = {
      {0, "C-2"}, {1, "C#-2"}, {11, "B-2"}, {12, "C-1"}, {59, "B2"},  {60, "C3"},  {61, "C#3"},
      {64, "E3"}, {70, "A#3"}, {119, "B7"}, {120, "C8"}, {127, "G8"}, {-1, "Off"}, {128, "Off"},
  };
  // Key 0 is C-2 and key 60 is C3, with one octave per 12 keys, so 61 is C#3. Keys outside 0..127
  // are named Off.
  for (const Case& c : cases) EXPECT_EQ(editor::setNoteName(c.key), c.name) << c.key;
}

TEST_F(EditorTest, TheSplitKeyMenuHoldsEveryKeyInElevenOctavesWithTheCurrentChecked) {
  setValue(kSplitKey, 61);
  open();
  clickControl(kSplitKeyControl);
  ASSERT_EQ(platform->Menus().size(), 1u);
  const IPopupMenu& menu = *platform->Menus()[0].menu;
  // Ten full octaves plus one of eight keys cover exactly the keys 0..127.
  ASSERT_EQ(menu.NItems(), 11);
  for (int octave = 0; octave < 11; ++octave) {
    SCOPED_TRACE(octave);
    const IPopupMenu::Item* title = menu.GetItem(octave);
    const std::string expected =
        octave < 10 ? "C" + std::to_string(octave - 2) + " - B" + std::to_string(octave - 2)
                    : "C8 - G8";
    EXPECT_EQ(title->GetText(), expected);
    const IPopupMenu* keys = title->GetSubmenu();
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->NItems(), octave < 10 ? 12 : 8);
    for (int i = 0; i < keys->NItems(); ++i) {
      // For example, octave 5, item 1 is key 61, the only item that may be checked.
      const int key = octave * 12 + i;
      EXPECT_EQ(keys->GetItemText(i), editor::setNoteName(key));
      EXPECT_EQ(keys->GetItem(i)->GetChecked(), key == 61);
    }
  }
  // At the click point, not at the control.
  const IRECT shown = platform->Menus()[0].viewBounds;
  // The zero-size bounds show the menu anchored at a point.
  EXPECT_EQ(shown.W(), 0.f);
  EXPECT_EQ(shown.H(), 0.f);
}

TEST_F(EditorTest, PickingAKeySendsItInsideOneHostGesture) {
  struct Case {
    std::vector<int> path;
    double key;
  } cases[] = {{{10, 7}, 127}, {{5, 0}, 60}, {{0, 0}, 0}, {{9, 11}, 119}};
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    host.calls.clear();
    clickControl(kSplitKeyControl);
    // The path {10, 7} is key 127, so inform must carry 127 / 127.0 = 1.0. The begin call must
    // come first and the end call last.
    choose(c.path);
    EXPECT_EQ(value(kSplitKey), c.key);
    const std::vector<std::string> calls = host.callsFor(kSplitKey);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "begin " + std::to_string(kSplitKey));
    EXPECT_NE(std::find(calls.begin(), calls.end(), inform(kSplitKey, c.key / 127.0)), calls.end());
    EXPECT_EQ(calls.back(), "end " + std::to_string(kSplitKey));
  }
}

TEST_F(EditorTest, DismissingTheSplitKeyMenuChangesNothingAndEndsTheGesture) {
  setValue(kSplitKey, 60);
  open();
  clickControl(kSplitKeyControl);
  // An empty path dismisses the menu. The gesture the click began still ends, and kSplitKey (6)
  // gets no inform.
  choose({});
  EXPECT_EQ(value(kSplitKey), 60);
  const std::vector<std::string> calls = host.callsFor(kSplitKey);
  EXPECT_EQ(calls, (std::vector<std::string>{"begin 6", "end 6"}));
}

TEST_F(EditorTest, ARightClickOnAParameterControlOpensTheHostsMenuWithoutAGesture) {
  open();
  for (int n : {kSplitKeyControl, kCutoffKnob, kRangeSyntheSwitch}) {
    host.calls.clear();
    clickControl(n, rightButton());
    const int param = control(n)->GetParamIdx(0);
    // The host is asked only for its context menu, with the control's parameter: no begin or end,
    // and no menu of the editor's own.
    EXPECT_EQ(host.calls, std::vector<std::string>{"contextMenu " + std::to_string(param)});
    EXPECT_TRUE(platform->Menus().empty());
  }
}

// --- Range switches ------------------------------------------------------------------------

TEST_F(EditorTest, WhereARangeSwitchIsClickedPicksLowerBothOrUpper) {
  struct Case {
    double across; // 0 = left edge, 1 = right edge
    double before; // the range before the click
    double after;
  } cases[] = {
      {0.0, 2, 0},  {0.0, 0, 0}, {0.2, 1, 0},  {0.5, 0, 1},  {0.5, 2, 1},
      {0.34, 0, 1}, {0.8, 0, 2}, {0.99, 1, 2}, {0.99, 2, 2},
  };
  open();
  auto* range = control<editor::IQMSwitchControl>(kRangeSyntheSwitch);
  ASSERT_NE(range, nullptr);
  const IRECT r = range->GetRECT();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.across) + " from " + std::to_string(c.before));
    setValue(kRangeSynthe, c.before);
    // Also sent to the UI so the switch shows the start value before the click.
    plug->SendParameterValueFromDelegate(kRangeSynthe, c.before, false);
    host.calls.clear();
    click(r.L + static_cast<float>(c.across) * r.W(), r.MH());
    EXPECT_EQ(value(kRangeSynthe), c.after);
    EXPECT_EQ(host.callsFor(kRangeSynthe).front(), "begin 3");
    EXPECT_EQ(host.callsFor(kRangeSynthe).back(), "end 3");
  }
}

// --- MIDI learn ----------------------------------------------------------------------------

TEST_F(EditorTest, TheLearnSwitchStartsAndStopsLearning) {
  open();
  auto* learn = editor().midiLearnSwitch();
  ASSERT_NE(learn, nullptr);
  // Every freshly opened switch is in learn mode, not unlearn mode.
  EXPECT_TRUE(learn->learnMode());
  clickControl(kLearnSwitch);
  EXPECT_EQ(learn->GetValue(0), 1.0);
  EXPECT_TRUE(plug->midiLearnWaiting());
  clickControl(kLearnSwitch);
  EXPECT_EQ(learn->GetValue(0), 0.0);
  EXPECT_FALSE(plug->midiLearnWaiting());
  // Learning touches no parameter, so the host records no calls.
  EXPECT_TRUE(host.calls.empty()) << "no parameter is touched";
}

TEST_F(EditorTest, ARightClickFlipsLearnAndUnlearnOnlyWhileTheSwitchIsOff) {
  open();
  auto* learn = editor().midiLearnSwitch();
  // While the switch is off, a right click flips the mode and swaps its two-frame bitmap.
  clickControl(kLearnSwitch, rightButton());
  EXPECT_FALSE(learn->learnMode());
  EXPECT_EQ(learn->GetBitmap().GetResourceName(), "unlearn.png");
  EXPECT_EQ(learn->GetBitmap().N(), 2);
  clickControl(kLearnSwitch, rightButton());
  EXPECT_TRUE(learn->learnMode());
  EXPECT_EQ(learn->GetBitmap().GetResourceName(), "learn.png");

  clickControl(kLearnSwitch); // on
  // While the switch is on, the right click is ignored: mode, bitmap and value all stay.
  clickControl(kLearnSwitch, rightButton());
  EXPECT_TRUE(learn->learnMode()) << "no change while on";
  EXPECT_EQ(learn->GetBitmap().GetResourceName(), "learn.png");
  EXPECT_EQ(learn->GetValue(0), 1.0);
}

TEST_F(EditorTest, ALearnCompletedOnTheAudioThreadSwitchesTheSwitchOffOnTheIdleTick) {
  open();
  clickControl(kLearnSwitch);
  // Turn a knob, then the controller arrives with the audio thread's MIDI.
  plug->SendParameterValueFromUI(kVCFCutoff, 0.3);
  // The assignment happens at once on the other thread, but the switch is updated only by the idle
  // tick on the main thread.
  std::thread([&] { plug->setMidiLearnCC(21); }).join();
  EXPECT_EQ(plug->settings().controller(21), kVCFCutoff);
  EXPECT_EQ(editor().midiLearnSwitch()->GetValue(0), 1.0) << "untouched until the tick";
  idle();
  EXPECT_EQ(editor().midiLearnSwitch()->GetValue(0), 0.0);
}

TEST_F(EditorTest, UnlearnModeRemovesTheControllersAssignment) {
  plug->configFile().settings.setController(21, kVCFCutoff);
  open();
  clickControl(kLearnSwitch, rightButton());
  clickControl(kLearnSwitch);
  std::thread([&] { plug->setMidiLearnCC(21); }).join();
  // In unlearn mode the same controller arrival removes CC 21's assignment instead of setting one.
  EXPECT_EQ(plug->settings().controller(21), ConfigSettings::kNoAssignment);
  idle();
  EXPECT_EQ(editor().midiLearnSwitch()->GetValue(0), 0.0);
}

TEST_F(EditorTest, EveryOpeningStartsInLearnMode) {
  open();
  clickControl(kLearnSwitch, rightButton());
  close();
  open();
  // The unlearn choice made before close() does not survive reopening.
  EXPECT_TRUE(editor().midiLearnSwitch()->learnMode());
  EXPECT_EQ(editor().midiLearnSwitch()->GetBitmap().GetResourceName(), "learn.png");
}

// --- Push buttons --------------------------------------------------------------------------

TEST_F(EditorTest, APushButtonTogglesOnReleaseEvenOutsideIt) {
  setValue(kOutputSynthe, 0.0);
  open();
  auto* button = control<editor::IQMButtonKick>(kOutputSyntheButton);
  ASSERT_NE(button, nullptr);
  const auto [x, y] = centreOf(kOutputSyntheButton);
  // The press only marks the button as pressed.
  ui->OnMouseDown(x, y, leftButton());
  EXPECT_TRUE(button->pressed());
  EXPECT_EQ(value(kOutputSynthe), 0.0) << "nothing changes on the press";
  // Releasing far outside the button still toggles it. The value, the light and one full begin,
  // set, inform, end sequence follow.
  ui->OnMouseUp(x + 300, y + 300, leftButton());
  EXPECT_FALSE(button->pressed());
  EXPECT_EQ(value(kOutputSynthe), 1.0);
  EXPECT_TRUE(button->lit());
  const int p = kOutputSynthe;
  EXPECT_EQ(host.callsFor(p),
            (std::vector<std::string>{"begin " + std::to_string(p),
                                      "set " + std::to_string(p) + " 1.000000", inform(p, 1.0),
                                      "end " + std::to_string(p)}));
}

TEST_F(EditorTest, ADoubleClickOnAPushButtonTogglesTwice) {
  setValue(kTridentMode, 0.0);
  open();
  const auto [x, y] = centreOf(kTridentButton);
  // Down and up toggle once; the double click and its release toggle back to 0.
  ui->OnMouseDown(x, y, leftButton());
  ui->OnMouseUp(x, y, leftButton());
  ui->OnMouseDblClick(x, y, leftButton());
  ui->OnMouseUp(x, y, leftButton());
  EXPECT_EQ(value(kTridentMode), 0.0);
}

TEST_F(EditorTest, StringsVibratoAndEnsembleLightWhileTheyAreHeard) {
  struct Case {
    int button, param;
    double value;
    bool lit;
  } cases[] = {
      {kVibratoButton, kStringsVibrato, 0, true},    {kVibratoButton, kStringsVibrato, 1, false},
      {kEnsembleButton, kStringsEnsemble, 0, true},  {kEnsembleButton, kStringsEnsemble, 1, false},
      {kBowingButton, kStringsBowing, 1, true},      {kBowingButton, kStringsBowing, 0, false},
      {kOutputSyntheButton, kOutputSynthe, 1, true}, {kOutputSyntheButton, kOutputSynthe, 0, false},
  };
  open();
  for (const Case& c : cases) {
    setValue(c.param, c.value);
    EXPECT_EQ(control<editor::IQMButtonKick>(c.button)->lit(), c.lit)
        << "control " << c.button << " at " << c.value;
  }
}

// --- Previous and next ---------------------------------------------------------------------

TEST_F(EditorTest, PreviousAndNextStepThroughTheProgramsAndWrap) {
  struct Case {
    int from, button, to;
  } cases[] = {
      {63, kNext, 0}, {0, kPrevious, 63}, {5, kNext, 6}, {5, kPrevious, 4}, {62, kNext, 63}};
  open();
  for (const Case& c : cases) {
    plug->changePreset(c.from);
    clickControl(c.button);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), c.to) << c.from;
    EXPECT_EQ(control(c.button)->GetValue(0), 0.0) << "released";
  }
  // After the tick the preset menu shows the last case's program, 63.
  idle();
  EXPECT_EQ(editor().presetMenu()->numberText(), "63");
}

// --- The framework's controls on the panel ---------------------------------------------------

TEST_F(EditorTest, DraggingVCFCutoffUpByItsGearingOpensItFully) {
  setValue(kVCFCutoff, 0.0);
  open();
  IControl* knob = control(kCutoffKnob);
  const auto [x, y] = centreOf(kCutoffKnob);
  const float h = knob->GetRECT().H();
  ui->OnMouseDown(x, y, leftButton());
  // Eight drags of half the knob's height, four heights in all, take the cutoff from 0 to 1.
  for (int i = 0; i < 8; ++i) ui->OnMouseDrag(x, y, 0, -h / 2, leftButton());
  ui->OnMouseUp(x, y, leftButton());
  EXPECT_DOUBLE_EQ(value(kVCFCutoff), 1.0);
  const std::vector<std::string> calls = host.callsFor(kVCFCutoff);
  EXPECT_EQ(calls.front(), "begin 13");
  EXPECT_EQ(calls.back(), "end 13");
  EXPECT_GT(calls.size(), 4u);

  // Shift: ten times finer.
  setValue(kVCFCutoff, 0.0);
  plug->SendParameterValueFromDelegate(kVCFCutoff, 0.0, true);
  ui->OnMouseDown(x, y, leftButton());
  IMouseMod fine = leftButton();
  // With Shift held, one height gives about 1/40, a tenth of the unshifted quarter range per
  // height.
  fine.S = true;
  ui->OnMouseDrag(x, y, 0, -h, fine);
  ui->OnMouseUp(x, y, leftButton());
  EXPECT_NEAR(plug->GetParam(kVCFCutoff)->GetNormalized(), 1.0 / 40.0, 0.002);

  // A double click returns to the default.
  ui->OnMouseDblClick(x, y, leftButton());
  ui->OnMouseUp(x, y, leftButton());
  EXPECT_DOUBLE_EQ(value(kVCFCutoff), plug->GetParam(kVCFCutoff)->GetDefault());
}

TEST_F(EditorTest, TheWheelStepsARotarySwitchOneValue) {
  setValue(kVCFKBFTrack, 1);
  open();
  const auto [x, y] = centreOf(kKbfTrackSwitch);
  // Each wheel notch moves the switch one value: 1 goes to 2, then two notches down reach 0.
  ui->OnMouseWheel(x, y, IMouseMod(), 1.f);
  EXPECT_EQ(value(kVCFKBFTrack), 2);
  ui->OnMouseWheel(x, y, IMouseMod(), -1.f);
  ui->OnMouseWheel(x, y, IMouseMod(), -1.f);
  EXPECT_EQ(value(kVCFKBFTrack), 0);
}

} // namespace
} // namespace editor_test
