#include "render/parameter_units.h"

namespace render {

std::vector<std::string> unitWords(std::string_view unit) {
  if (unit == "oct") return {"oct", "octave", "octaves"};
  if (unit == "semitones") return {"semitones", "semitone", "st"};
  if (unit.empty()) return {};
  return {std::string(unit)};
}

std::vector<std::string> knownUnits() {
  return {"dB", "Hz", "oct", "semitones", "s", "%"};
}

bool showsNote(std::string_view title) {
  return title == "Split Key";
}

} // namespace render
