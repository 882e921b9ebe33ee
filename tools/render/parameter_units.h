// What Halvora's parameter displays are measured in, as the plug-in reports
// each parameter's unit: to read "-6 dB", "880 Hz" or "2 oct" back as the
// displays they name, and to tell a wrong unit from a typo.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace render {

// The words that may follow a number for that unit, in any case ("dB";
// "oct", "octave", "octaves"...). Empty for no unit.
std::vector<std::string> unitWords(std::string_view unit);

// Every unit a display here is given in, for telling a wrong unit from a typo.
std::vector<std::string> knownUnits();

// The parameter shows a MIDI note number and takes a note name too ("C3").
bool showsNote(std::string_view title);

} // namespace render
