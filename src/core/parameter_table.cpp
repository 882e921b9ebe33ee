/*
 * Declares every parameter from one constexpr table. Each row holds a name, kind, min, max,
 * default, step, shape power, unit, display and any enum texts. Helper constructors fill the row
 * shapes that many parameters share. declareParameters walks the table in index order, so a row's
 * position is its parameter index. It attaches formatDisplay and parseDisplay to every row whose
 * display is not Plain. findParameter maps a name back to its index.
 */
#include "core/parameter_table.h"

#include "core/parameter_display.h"
#include "framework/plugin_base.h"

#include <algorithm>
#include <cstring>

namespace {

using K = ParamKind;
using D = ParamDisplay;
using U = ParamUnit;

// Index 0 reads "Off" and 1 reads "On"; the default is given.
constexpr ParamSpec onOff(const char* name, double def) {
  return {name, K::Enum, 0, 1, def, 1, 1, U::None, D::Plain, {"Off", "On"}};
}
// The texts are reversed, so index 0 reads "On" and a default of 0 shows "On".
constexpr ParamSpec onFirst(const char* name) {
  return {name, K::Enum, 0, 1, 0, 1, 1, U::None, D::Plain, {"On", "Off"}};
}
// The three texts follow KeyboardSettings' kLower, kBoth and kUpper codes; the default 1 is
// "Both".
constexpr ParamSpec range(const char* name) {
  return {name, K::Enum, 0, 2, 1, 1, 1, U::None, D::Plain, {"Lower", "Both", "Upper"}};
}
// A 0..1 knob shown as a percentage.
constexpr ParamSpec percent(const char* name, double def) {
  // Stored as 0..1; the Percent display multiplies it by 100.
  return {name, K::Double, 0, 1, def, 0.01, 1, U::Percent, D::Percent, {}};
}
// An envelope time setting 0..1 shown in seconds.
constexpr ParamSpec time(const char* name, double def) {
  // The 0..1 setting is shown as the seconds EG::segmentSeconds gives it.
  return {name, K::Double, 0, 1, def, 0.01, 1, U::Seconds, D::EnvelopeTime, {}};
}
// A pitch offset of -1..1 semitones.
constexpr ParamSpec tune(const char* name) {
  // Plain display, so the stored value is itself the semitones; a step of 0.005 gives 400 steps.
  return {name, K::Double, -1, 1, 0, 0.005, 1, U::Semitones, D::Plain, {}};
}
constexpr ParamSpec detune(const char* name) {
  // Stored as −1..1, but shown through the signed square law over seven semitones.
  return {name, K::Double, -1, 1, 0, 0.005, 1, U::Semitones, D::SectionDetune, {}};
}
constexpr ParamSpec speed(const char* name, double def) {
  // 0.001..24.999 Hz on a power-2 knob curve, with the value shown as stored.
  return {name, K::Double, 0.001, 24.999, def, 0.01, 2, U::Hertz, D::Plain, {}};
}
constexpr ParamSpec level(const char* name, U unit, D display) {
  // Default 0.5; used for volumes shown in dB and for pans shown as left:right.
  return {name, K::Double, 0, 1, 0.5, 0.01, 1, unit, display, {}};
}
constexpr ParamSpec cutoff(const char* name) {
  // A fine step of 0.001 with a power of 0.5; the default is 1, the top of the range.
  return {name, K::Double, 0, 1, 1, 0.001, 0.5, U::Hertz, D::Frequency, {}};
}
constexpr ParamSpec equaliser(const char* name) {
  // ±12 dB in steps of 1/240.
  return {name, K::Double, -12, 12, 0, 1.0 / 240, 1, U::Decibels, D::Plain, {}};
}
constexpr ParamSpec ensembleAmount(const char* name) {
  // Range 0..0.1 shown as a percent of that range, so the default 0.03 reads 30.
  return {name, K::Double, 0, 0.1, 0.03, 0.01, 1, U::Percent, D::Percent, {}};
}

// Row order fixes each parameter's index; a row beyond kNumParams would not compile.
constexpr std::array<ParamSpec, kNumParams> kTable = {{
    {"Trident Mode", K::Enum, 0, 1, 1, 1, 1, U::None, D::Plain, {"Off", "On"}},
    {"Key Assign", K::Enum, 0, 1, 1, 1, 1, U::None, D::Plain, {"2", "1"}},
    tune("Total Tune"),
    range("Range Synthe"),
    range("Range Brass"),
    range("Range Strings"),
    {"Split Key", K::Int, 0, 127, 60, 1, 1, U::MidiNote, D::NoteName, {}},
    {"VCO 1 Octave", K::Enum, 0, 2, 1, 1, 1, U::None, D::Plain, {"16'", "8'", "4'"}},
    {"VCO 1 Wave",
     K::Enum,
     0,
     2,
     0,
     1,
     1,
     U::None,
     D::Plain,
     {"Sawtooth", "Pulse", "Pulse Width Mod"}},
    percent("VCO 1 PW/PWM", 0),
    speed("VCO 1 PWM Speed", 0.8),
    {"VCO 2 Octave", K::Enum, 0, 3, 0, 1, 1, U::None, D::Plain, {"Off", "16'", "8'", "4'"}},
    tune("VCO 2 Detune"),
    cutoff("VCF Cutoff"),
    percent("VCF Resonance", 0),
    {"VCF KBF Track", K::Int, 0, 4, 0, 1, 1, U::Percent, D::KeyTrack, {}},
    {"VCF EG Intensity", K::Double, -12289, 12289, 0, 0.01, 1, U::Octaves, D::FreqMod, {}},
    time("VCF Attack", 0),
    time("VCF Decay", 0),
    percent("VCF Sustain", 0),
    time("VCF Release", 0),
    time("VCA Attack", 0),
    time("VCA Decay", 0),
    percent("VCA Sustain", 1),
    time("VCA Release", 0),
    {"VCA Attenuator", K::Double, -10, 10, 0, 0.01, 1, U::Decibels, D::Plain, {}},
    onOff("VCA Auto Damp", 0),
    cutoff("Brass Cutoff"),
    percent("Brass Resonance", 0),
    {"Brass Silent Notes", K::Enum, 0, 3, 0, 1, 1, U::None, D::Plain, {"2", "4", "6", "8"}},
    {"Brass EG Intensity", K::Double, 0, 12289, 0, 0.01, 1, U::Octaves, D::FreqMod, {}},
    time("Brass Attack", 0),
    time("Brass Decay", 0),
    percent("Brass Sustain", 1),
    time("Brass Release", 0),
    onOff("Brass 16'", 1),
    onOff("Brass 8'", 0),
    onOff("Brass Multi Trigger", 0),
    onOff("Brass Trigger Select", 0),
    time("Strings Attack", 0.3),
    time("Strings Release", 0.4),
    equaliser("Strings EQ High"),
    equaliser("Strings EQ Low"),
    percent("Strings Bowing Level", 0.5),
    {"Strings Bowing Tone", K::Double, 0, 1, 0.5, 0.01, 1, U::Hertz, D::BowingTone, {}},
    time("Strings Vibrato Delay", 0.5),
    speed("Strings Vibrato Speed", 5.5),
    percent("Strings Vibrato Intensity", 0),
    percent("Strings KBD Balance", 0),
    onOff("Strings 16'", 0),
    onOff("Strings 8'", 1),
    onOff("Strings 4'", 0),
    // Bowing sounds at 1, so 1 reads "On" (the other two sound at 0).
    {"Strings Bowing", K::Enum, 0, 1, 0, 1, 1, U::None, D::Plain, {"Off", "On"}},
    onFirst("Strings Vibrato"),
    onFirst("Strings Ensemble"),
    {"Vib. Intensity", K::Double, 0, 1, 0.1, 0.01, 2, U::Semitones, D::VibratoDepth, {}},
    {"Vib. Delay", K::Double, 0, 1, 0, 0.01, 1, U::None, D::Switch, {}},
    {"Wheel Vib. Intensity", K::Double, 0, 1, 0.1, 0.01, 2, U::Semitones, D::WheelDepth, {}},
    speed("Wheel Vib. Speed", 5.5),
    {"Wheel Mode", K::Enum, 0, 1, 1, 1, 1, U::None, D::Plain, {"Trill", "Vibrato"}},
    {"Pitch Bend", K::Double, -12, 12, 2, 1, 1, U::Semitones, D::Plain, {}},
    speed("Flanger Speed", 0.7),
    percent("Flanger Feedback", 0.3),
    percent("Flanger Intensity", 0.5),
    percent("Flanger Manual", 0.5),
    onOff("Flanger Synthe", 0),
    onOff("Flanger Brass", 0),
    onOff("Flanger Strings", 0),
    level("Total Volume", U::Decibels, D::Decibels),
    level("Volume Synthe", U::Decibels, D::Decibels),
    level("Volume Brass", U::Decibels, D::Decibels),
    level("Volume Strings", U::Decibels, D::Decibels),
    onOff("Output Synthe", 1),
    onOff("Output Brass", 0),
    onOff("Output Strings", 0),
    level("Pan Synthe", U::None, D::Pan),
    level("Pan Brass", U::None, D::Pan),
    level("Pan Strings", U::None, D::Pan),
    percent("Velocity Synthe", 0),
    percent("Velocity Brass", 0),
    percent("Velocity Strings", 0),
    percent("Velocity Synthe VCF", 0),
    percent("Velocity Brass VCF", 0),
    onOff("Stereo Flanger", 0),
    onOff("Stereo Ensemble", 0),
    detune("Detune Brass"),
    detune("Detune Strings"),
    time("Vib. Delay Time", 0.5),
    speed("Ens. LFO1 Speed", 6.26),
    speed("Ens. LFO2 Speed", 0.28),
    ensembleAmount("Ens.1 Amount"),
    ensembleAmount("Ens.2 Amount"),
    ensembleAmount("Ens.3 Amount"),
}};

// Hosts show at most two decimals: more would mean nothing to a player.
constexpr int kMostDecimals = 2;

} // namespace

std::span<const ParamSpec, kNumParams> parameterTable() {
  // The table as a fixed-size span over the static rows.
  return kTable;
}

ParamUnit storedValueUnit(const ParamSpec& row) {
  // Converting displays report no unit: Split Key yields MidiNote, while Strings Bowing Tone,
  // stored 0..1 but shown in Hz, yields None.
  return showsStoredValue(row.display) ? row.unit : ParamUnit::None;
}

int findParameter(const char* name) {
  // Exact, case-sensitive match; −1 when no row has the name.
  for (int i = 0; i < kNumParams; ++i)
    if (std::strcmp(kTable[i].name, name) == 0) return i;
  return -1;
}

void declareParameters(qm::PluginBase& plug) {
  const auto table = parameterTable();
  for (int i = 0; i < kNumParams; ++i) {
    const ParamSpec& row = table[i];
    qm::IParam* param = plug.GetParam(i);
    switch (row.kind) {
    case ParamKind::Enum: {
      int count = 0;
      while (count < static_cast<int>(row.texts.size()) && row.texts[count]) ++count;
      param->InitEnum(row.name, static_cast<int>(row.defaultValue), count);
      for (int t = 0; t < count; ++t) param->SetDisplayText(t, row.texts[t]);
      break;
    }
    case ParamKind::Int:
      // Int rows pass min, max and default truncated to int.
      param->InitInt(row.name, static_cast<int>(row.defaultValue), static_cast<int>(row.min),
                     static_cast<int>(row.max), unitLabel(row.unit));
      break;
    case ParamKind::Double:
      // A power of 1 keeps the default linear knob; any other power is given to the host library
      // as a power curve.
      if (row.power == 1.0)
        param->InitDouble(row.name, row.defaultValue, row.min, row.max, row.step,
                          unitLabel(row.unit));
      else
        param->InitDouble(row.name, row.defaultValue, row.min, row.max, row.step,
                          unitLabel(row.unit), qm::IParam::kFlagsNone, "",
                          qm::IParam::ShapePowCurve(row.power));
      // Caps shown decimals at two, but keeps fewer where the parameter already had fewer.
      param->SetDisplayPrecision(std::min(param->GetDisplayPrecision(), kMostDecimals));
      break;
    }
    // Plain rows keep the host library's own formatting and their enum texts.
    if (row.display != ParamDisplay::Plain) {
      const ParamDisplay display = row.display;
      const double min = row.min, max = row.max;
      // The closures hold their own copies of the display and range.
      param->SetDisplayFunction([display, min, max](double value, qm::BoundedString& out) {
        formatDisplay(display, value, min, max, out);
      });
      param->SetTextReader([display, min, max](const char* text, double& value) {
        return parseDisplay(display, text, min, max, value);
      });
    }
  }
}
