/*
 * Holds the editor's panel layout as constant data: one constexpr row per control, in attach
 * order, and the list of image strips with their frame counts. Small helpers (knob, rotarySwitch,
 * push, bitmap, indicator, area) fill ControlRow's fields by position, so each row reads as one
 * short call. Fields a helper leaves out fall to their defaults (indicates kNoParam, litAtZero
 * false). controlTable and imageResources return views of the two tables; controlRect derives a
 * control's draw rectangle from its row, and framesOf looks an image's frame count up by name.
 */
#include "editor/control_table.h"

#include <algorithm>
#include <array>

namespace editor {
namespace {

using K = ControlKind;

// Strip files shared by many rows. framesOf finds a name only if it is also listed in kImages; any
// other name gives 0 frames.
constexpr const char* kKnob = "halknob.png";
constexpr const char* kWhiteKnob = "halknob_white.png";
constexpr const char* kSwitch3White = "hal3switch_white.png";
constexpr const char* kSwitch4 = "hal4switch.png";
constexpr const char* kSwitch4White = "hal4switch_white.png";
constexpr const char* kSwitch5White = "hal5switch_white.png";
constexpr const char* kToggle = "halswitch2.png";
constexpr const char* kSegments = "halswitch3_h.png";

// Control heights of drag per full range. A knob needs four heights to sweep its range; a rotary
// switch moves through all its positions in one height, so each step comes with a short drag.
constexpr double kKnobGearing = 4.0;
constexpr double kRotarySwitchGearing = 1.0;

// Picks the off/on image pair of a push button; Plain keeps the default pair.
enum class Button { Plain, Dark, Orange, White };

// An image control bound to param, with no areas, no on image, no identifier and no text.
constexpr ControlRow knob(int x, int y, const char* image, int param) {
  return {K::Knob, x, y, {}, {}, image, nullptr, kKnobGearing, param, 0, nullptr};
}

// A knob on a stepped parameter whose strip has one frame per value.
constexpr ControlRow rotarySwitch(int x, int y, const char* image, int param) {
  // Gearing 1 instead of 4 is the only difference from knob.
  return {K::Knob, x, y, {}, {}, image, nullptr, kRotarySwitchGearing, param, 0, nullptr};
}

// litAtZero is for parameters whose sounding state is 0; pushButtonLit then lights the button
// below 0.5 instead of at 0.5 and above.
constexpr ControlRow push(int x, int y, Button style, int param, bool litAtZero = false) {
  const char* off = "button_off.png";
  const char* on = "button_on.png";
  switch (style) {
  case Button::Plain:
    break;
  case Button::Dark:
    off = "button_dark_off.png";
    on = "button_dark_on.png";
    break;
  case Button::Orange:
    off = "button_orange_off.png";
    on = "button_orange_on.png";
    break;
  case Button::White:
    off = "button_white_off.png";
    on = "button_white_on.png";
    break;
  }
  // indicates is spelled out as kNoParam because the fields are positional and litAtZero comes
  // after it. Gearing is 0 because only knobs read it.
  return {K::PushButton, x, y, {}, {}, off, on, 0.0, param, 0, nullptr, kNoParam, litAtZero};
}

// A plain image control of any kind. id holds the negative editor identifier for controls that act
// on the editor (program buttons, learn switch), else 0.
constexpr ControlRow bitmap(K kind, int x, int y, const char* image, int param, int id = 0) {
  return {kind, x, y, {}, {}, image, nullptr, 0.0, param, id, nullptr};
}

// Binds no parameter: clicks change nothing, and indicates names the parameter whose state the
// instrument shows in the strip's frame.
constexpr ControlRow indicator(int x, int y, const char* image, int indicates) {
  return {K::Indicator, x, y, {}, {}, image, nullptr, 0.0, kNoParam, 0, nullptr, indicates};
}

// Copies the rectangle's top-left into x and y, so the row's corner and its area agree.
// controlRect returns the area itself.
constexpr ControlRow area(K kind, Rect r, int id) {
  return {kind, r.left, r.top, r, {}, nullptr, nullptr, 0.0, kNoParam, id, nullptr};
}

// Rows in attach order; the group comments count controls from 1, so control n is row n - 1. The
// preset menu alone has two areas: the program number at {916, 630, 964, 662} and the name at
// {1024, 632, 1424, 664}. controlRect merges them to {916, 630, 1424, 664}. The voice display's
// area is 576 x 24 units. The two "led.png" indicators follow their detune knobs' parameters.
constexpr std::array<ControlRow, kNumControls> kControls = {{
    // 1-7: program strip, version label and voice display
    {K::PresetMenu,
     916,
     630,
     {916, 630, 964, 662},
     {1024, 632, 1424, 664},
     nullptr,
     nullptr,
     0.0,
     kNoParam,
     0,
     nullptr},
    bitmap(K::ProgramButton, 866, 626, "prev.png", kNoParam, kPreviousProgramId),
    bitmap(K::ProgramButton, 970, 626, "next.png", kNoParam, kNextProgramId),
    area(K::OptionMenu, {1216, 676, 1312, 716}, kOptionMenuId),
    bitmap(K::MidiLearn, 1326, 674, "learn.png", kNoParam, kMidiLearnId),
    {K::TextLabel,
     1768,
     80,
     {1768, 80, 1896, 104},
     {},
     nullptr,
     nullptr,
     0.0,
     kNoParam,
     0,
     halvora::kVersionLabel},
    {K::VoiceDisplay,
     1264,
     78,
     {1264, 78, 1264 + 576, 78 + 24},
     {},
     nullptr,
     nullptr,
     0.0,
     kNoParam,
     0,
     nullptr},
    // 8-15: keyboard column
    push(204, 1216, Button::Plain, kTridentMode),
    indicator(112, 1236, "halpoly.png", kTridentMode),
    bitmap(K::Switch, 136, 288, kToggle, kKeyAssign),
    knob(112, 416, kKnob, kTotalTune),
    bitmap(K::RangeSwitch, 260, 264, kSegments, kRangeSynthe),
    bitmap(K::RangeSwitch, 260, 344, kSegments, kRangeBrass),
    bitmap(K::RangeSwitch, 260, 424, kSegments, kRangeStrings),
    {K::KeyControl,
     260,
     488,
     {260, 488, 320, 516},
     {},
     nullptr,
     nullptr,
     0.0,
     kSplitKey,
     0,
     nullptr},
    // 16-37: Synthe
    rotarySwitch(640, 272, kSwitch3White, kVCO1Octave),
    rotarySwitch(768, 272, kSwitch3White, kVCO1Wave),
    rotarySwitch(896, 272, kSwitch4White, kVCO2Octave),
    knob(1024, 272, kWhiteKnob, kVCFCutoff),
    knob(1152, 272, kWhiteKnob, kVCFResonance),
    knob(1280, 272, kWhiteKnob, kVCFAttack),
    knob(1408, 272, kWhiteKnob, kVCFDecay),
    knob(1536, 272, kWhiteKnob, kVCFSustain),
    knob(1664, 272, kWhiteKnob, kVCFRelease),
    knob(1792, 272, kWhiteKnob, kVCAAttenuator),
    knob(640, 416, kWhiteKnob, kVCO1PW),
    knob(768, 416, kWhiteKnob, kVCO1PWMSpeed),
    knob(896, 416, kWhiteKnob, kVCO2Detune),
    rotarySwitch(1024, 416, kSwitch5White, kVCFKBFTrack),
    knob(1152, 416, kWhiteKnob, kVCFEGIntensity),
    knob(1280, 416, kWhiteKnob, kVCAAttack),
    knob(1408, 416, kWhiteKnob, kVCADecay),
    knob(1536, 416, kWhiteKnob, kVCASustain),
    knob(1664, 416, kWhiteKnob, kVCARelease),
    bitmap(K::Switch, 1816, 432, kToggle, kVCAAutoDamp),
    knob(640, 608, kKnob, kVolumeSynthe),
    push(752, 608, Button::Orange, kOutputSynthe),
    // 38-51: Brass
    knob(384, 880, kKnob, kBrassCutoff),
    knob(512, 880, kKnob, kBrassResonance),
    knob(640, 880, kKnob, kBrassAttack),
    knob(768, 880, kKnob, kBrassDecay),
    rotarySwitch(384, 1024, kSwitch4, kBrassSilentNotes),
    knob(512, 1024, kKnob, kBrassEGIntensity),
    knob(640, 1024, kKnob, kBrassSustain),
    knob(768, 1024, kKnob, kBrassRelease),
    knob(384, 1216, kKnob, kVolumeBrass),
    push(496, 1216, Button::Orange, kOutputBrass),
    push(584, 1216, Button::White, kBrass16),
    push(648, 1216, Button::White, kBrass8),
    push(736, 1216, Button::Dark, kBrassMultiTrigger),
    push(800, 1216, Button::Dark, kBrassTriggerSelect),
    // 52-69: Strings
    knob(896, 880, kKnob, kStringsAttack),
    knob(1024, 880, kKnob, kStringsEQHigh),
    knob(1152, 880, kKnob, kStringsBowingLevel),
    knob(1280, 880, kKnob, kStringsVibratoDelay),
    knob(1408, 880, kKnob, kStringsVibratoSpeed),
    knob(896, 1024, kKnob, kStringsRelease),
    knob(1024, 1024, kKnob, kStringsEQLow),
    knob(1152, 1024, kKnob, kStringsBowingTone),
    knob(1280, 1024, kKnob, kStringsVibratoIntensity),
    knob(1408, 1024, kKnob, kStringsKBDBalance),
    knob(896, 1216, kKnob, kVolumeStrings),
    push(1008, 1216, Button::Orange, kOutputStrings),
    push(1096, 1216, Button::White, kStrings16),
    push(1160, 1216, Button::White, kStrings8),
    push(1224, 1216, Button::White, kStrings4),
    push(1312, 1216, Button::Dark, kStringsBowing),
    push(1376, 1216, Button::Dark, kStringsVibrato, true),
    push(1440, 1216, Button::Dark, kStringsEnsemble, true),
    // 70-76: flanger
    knob(384, 272, kKnob, kFlangerSpeed),
    knob(512, 272, kKnob, kFlangerFeedback),
    knob(384, 416, kKnob, kFlangerIntensity),
    knob(512, 416, kKnob, kFlangerManual),
    push(384, 608, Button::Dark, kFlangerSynthe),
    push(464, 608, Button::Dark, kFlangerBrass),
    push(544, 608, Button::Dark, kFlangerStrings),
    // 77-82: vibrato, wheel and bender
    knob(112, 608, kKnob, kVibIntensity),
    push(264, 608, Button::Plain, kVibDelay),
    knob(112, 880, kKnob, kWheelVibIntensity),
    knob(256, 880, kKnob, kWheelVibSpeed),
    bitmap(K::Switch, 120, 1040, kToggle, kWheelMode),
    knob(256, 1024, kKnob, kPitchBend),
    // 83-88: stereo effects and detune with its two LEDs
    push(1496, 608, Button::Plain, kStereoFlanger),
    push(1576, 608, Button::Plain, kStereoEnsemble),
    knob(1664, 608, kKnob, kDetuneBrass),
    knob(1792, 608, kKnob, kDetuneStrings),
    indicator(1656, 592, "led.png", kDetuneBrass),
    indicator(1864, 592, "led.png", kDetuneStrings),
    // 89-97: pan, velocity and the total volume
    knob(1536, 880, kKnob, kPanSynthe),
    knob(1664, 880, kKnob, kPanBrass),
    knob(1792, 880, kKnob, kPanStrings),
    knob(1536, 1024, kKnob, kVelocitySynthe),
    knob(1664, 1024, kKnob, kVelocityBrass),
    knob(1792, 1024, kKnob, kVelocityStrings),
    knob(1536, 1216, kKnob, kVelocitySyntheVCF),
    knob(1664, 1216, kKnob, kVelocityBrassVCF),
    knob(1792, 1216, kKnob, kTotalVolume),
    // 98: beside the option menu in the program strip
    area(K::Compare, {1096, 678, 1206, 712}, kCompareId),
}};

// Frame counts of the vertical strips, in loading order. Knob strips have 65 frames; switches have
// one frame per position (3, 4 or 5); buttons have 2. The last two entries are the unlearn image
// and the background.
constexpr std::array<ImageResource, 23> kImages = {{
    {"halknob.png", 65},
    {"halknob_white.png", 65},
    {"prev.png", 2},
    {"next.png", 2},
    {"learn.png", 2},
    {"hal3switch_white.png", 3},
    {"hal4switch.png", 4},
    {"hal4switch_white.png", 4},
    {"hal5switch_white.png", 5},
    {"halswitch2.png", 2},
    {"halswitch3_h.png", 3},
    {"button_off.png", 2},
    {"button_dark_off.png", 2},
    {"button_orange_off.png", 2},
    {"button_white_off.png", 2},
    {"button_on.png", 2},
    {"button_dark_on.png", 2},
    {"button_orange_on.png", 2},
    {"button_white_on.png", 2},
    {"halpoly.png", 2},
    {"led.png", 1},
    {kUnlearnImage, 2},
    {kBackgroundImage, 1},
}};

} // namespace

// The span views the namespace-scope constexpr array, which has static storage, so callers may
// keep it.
std::span<const ControlRow, kNumControls> controlTable() {
  return kControls;
}

// Image controls have an empty area, so the rectangle is the frame placed at the corner. A 96 x 96
// frame at (640, 272) gives {640, 272, 736, 368}. Area controls return their area, or the bounding
// box of both areas when a second is set.
Rect controlRect(const ControlRow& row, int frameWidth, int frameHeight) {
  if (row.area.empty()) return {row.x, row.y, row.x + frameWidth, row.y + frameHeight};
  if (row.secondArea.empty()) return row.area;
  return {std::min(row.area.left, row.secondArea.left), std::min(row.area.top, row.secondArea.top),
          std::max(row.area.right, row.secondArea.right),
          std::max(row.area.bottom, row.secondArea.bottom)};
}

// The whole resource list, loading order kept.
std::span<const ImageResource> imageResources() {
  return kImages;
}

// Linear scan comparing contents (string_view against the C string), first match wins; an unlisted
// name returns 0 rather than failing.
int framesOf(std::string_view image) {
  for (const ImageResource& resource : kImages)
    if (image == resource.name) return resource.frames;
  return 0;
}

} // namespace editor
