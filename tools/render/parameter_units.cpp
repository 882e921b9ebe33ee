/*
 * Maps a unit label to the words accepted after a number, lists every non-empty label from
 * kParamUnits, and marks only the parameter titled exactly "Split Key" as one that shows a note.
 */
#include "render/parameter_units.h"

#include "core/parameter_display.h"

namespace render {

std::vector<std::string> unitWords(std::string_view unit) {
  if (unit == "oct") return {"oct", "octave", "octaves"};
  if (unit == "semitones") return {"semitones", "semitone", "st"};
  if (unit.empty()) return {};
  return {std::string(unit)};
}

std::vector<std::string> knownUnits() {
  std::vector<std::string> units;
  for (const ParamUnit unit : kParamUnits)
    if (*unitLabel(unit)) units.emplace_back(unitLabel(unit));
  return units;
}

bool showsNote(std::string_view title) {
  return title == "Split Key";
}

} // namespace render
