// The --notes syntax: a quick chord or sequence written on the command line.
//
//   "C3 E3 G3"                  one chord (C3 is middle C, MIDI note 60, as
//                               the panel and hosts name it)
//   "C3 E3 G3:1.5, F3 A3 C4"    steps separated by commas, each held for its
//                               ":seconds" or the default length
//   "36 40 43, r:0.5, Bb2"      MIDI note numbers, rests ("r"), sharps (#)
//                               and flats (b); octaves run from -2 to 8
//
// Every note of a step starts together and ends when the step ends. The
// score lasts until the last step ends, so a closing rest is heard as
// silence before the tail.
#pragma once

#include <string_view>

#include "host/status.h"
#include "render/score.h"

namespace render {

// A note name (as the panel shows it, "C3" for 60) or number to a MIDI note 0..127.
vst3host::Result<int> parseNoteName(std::string_view text);

vst3host::Result<Score> parseNoteList(std::string_view text, double defaultSeconds,
                                      int velocity = 100);

} // namespace render
