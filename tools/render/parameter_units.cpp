#include "render/parameter_units.h"

#include <array>
#include <utility>

namespace render {

namespace {

// The displays the panel prints without a label, by title.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kUnits = {{
    {"Total Tune", "semitones"},
    {"VCO 2 Detune", "semitones"},
    {"VCF Cutoff", "Hz"},
    {"VCF EG Intensity", "oct"},
    {"VCA Attenuator", "dB"},
    {"Brass Cutoff", "Hz"},
    {"Brass EG Intensity", "oct"},
    {"Strings EQ High", "dB"},
    {"Strings EQ Low", "dB"},
    {"Pitch Bend", "semitones"},
    {"Total Volume", "dB"},
    {"Volume Synthe", "dB"},
    {"Volume Brass", "dB"},
    {"Volume Strings", "dB"},
}};

} // namespace

std::string displayUnit(std::string_view title, std::string_view hostUnits) {
  if (!hostUnits.empty()) return std::string(hostUnits);
  for (const auto& [name, unit] : kUnits) {
    if (name == title) return std::string(unit);
  }
  return {};
}

std::vector<std::string> unitWords(std::string_view unit) {
  if (unit == "oct") return {"oct", "octave", "octaves"};
  if (unit == "semitones") return {"semitones", "semitone", "st"};
  if (unit.empty()) return {};
  return {std::string(unit)};
}

std::vector<std::string> knownUnits() {
  return {"dB", "Hz", "oct", "semitones"};
}

bool showsNote(std::string_view title) {
  return title == "Split Key";
}

} // namespace render
