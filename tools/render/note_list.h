// The --notes syntax: a quick chord or sequence written on the command line.
//
//   "C4 E4 G4"                  one chord (C4 is middle C, MIDI note 60)
//   "C4 E4 G4:1.5, F4 A4 C5"    steps separated by commas, each held for its
//                               ":seconds" or the default length
//   "36 40 43, r:0.5, Bb3"      MIDI note numbers, rests ("r"), sharps (#)
//                               and flats (b); octaves run from -1 to 9
//
// Every note of a step starts together and ends when the step ends. The
// score lasts until the last step ends, so a closing rest is heard as
// silence before the tail.
#pragma once

#include <string_view>

#include "host/status.h"
#include "render/score.h"

namespace render {

// A note name or number to a MIDI note 0..127.
vst3host::Result<int> parseNoteName(std::string_view text);

vst3host::Result<Score> parseNoteList(std::string_view text, double defaultSeconds,
                                      int velocity = 100);

} // namespace render
