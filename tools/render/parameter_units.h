// What Halvora's parameter displays are measured in. The plug-in labels only
// its speeds ("Hz"); the panel prints the others as bare numbers (a volume
// as "-6.0", a cutoff as "880", an envelope depth as "2.00" octaves), so the
// renderer keeps their units here: to list the parameters with them, and to
// read "-6 dB", "880 Hz" or "2 oct" back as the displays they name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace render {

// The unit of a parameter's display ("dB", "Hz", "oct", "semitones"), or
// empty; `hostUnits` is what the plug-in itself reports.
std::string displayUnit(std::string_view title, std::string_view hostUnits);

// The words that may follow a number for that unit, in any case ("dB";
// "oct", "octave", "octaves"...). Empty for no unit.
std::vector<std::string> unitWords(std::string_view unit);

// Every unit a display here is given in, for telling a wrong unit from a typo.
std::vector<std::string> knownUnits();

// The parameter shows a MIDI note number and takes a note name too ("C3").
bool showsNote(std::string_view title);

} // namespace render
