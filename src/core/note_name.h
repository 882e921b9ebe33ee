// The instrument's note names, as the panel's split key shows them and hosts
// display them: key 60 is "C3", key 0 "C-2", key 127 "G8" (the octave is
// key / 12 - 2). Everything that shows or reads a key by name uses these two.
#pragma once

#include <string>
#include <string_view>

namespace notes {

inline constexpr int kLowestKey = 0;
inline constexpr int kHighestKey = 127;
inline constexpr int kKeysPerOctave = 12;
// The octave number of key 0.
inline constexpr int kLowestOctave = -2;

// The octave number a key is named with.
constexpr int octaveOf(int key) {
  return key / kKeysPerOctave + kLowestOctave;
}

// "C3", "C#3" ...; "Off" for a key outside 0..127.
std::string noteName(int key);

enum class NoteNameError {
  none,
  notANoteName, // does not start with a letter A..G
  noOctave,     // the letter is not followed by a whole octave number
  outOfRange,   // names a key outside C-2..G8
};

struct ParsedNote {
  int key = -1;
  NoteNameError error = NoteNameError::none;
  explicit operator bool() const { return error == NoteNameError::none; }
};

// Reads a note name back: a letter A..G in either case, an optional sharp
// ('#') or flat ('b'), and the octave as noteName writes it ("C3" is 60,
// "Bb-2" is 10). Nothing may follow the octave.
ParsedNote parseNoteName(std::string_view text);

} // namespace notes
