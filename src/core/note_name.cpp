#include "core/note_name.h"

#include <cctype>
#include <charconv>

namespace notes {

namespace {

// Two characters per key of the octave; a trailing space is dropped.
constexpr std::string_view kNoteCells = "C C#D D#E F F#G G#A A#B ";

// The highest octave number a name may carry before the key range is checked;
// it keeps the key arithmetic far from overflow.
constexpr int kOctaveLimit = 1000;

} // namespace

std::string noteName(int key) {
  if (key < kLowestKey || key > kHighestKey) return "Off";
  std::string_view cell = kNoteCells.substr(2 * static_cast<std::size_t>(key % kKeysPerOctave), 2);
  if (cell[1] == ' ') cell.remove_suffix(1);
  return std::string(cell) + std::to_string(octaveOf(key));
}

ParsedNote parseNoteName(std::string_view text) {
  static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
  if (text.empty()) return {-1, NoteNameError::notANoteName};
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (letter < 'A' || letter > 'G') return {-1, NoteNameError::notANoteName};
  int semitone = kSemitone[letter - 'A'];
  std::string_view rest = text.substr(1);
  if (!rest.empty() && (rest[0] == '#' || rest[0] == 'b')) {
    semitone += rest[0] == '#' ? 1 : -1;
    rest.remove_prefix(1);
  }
  int octave = 0;
  const char* end = rest.data() + rest.size();
  const auto [stop, failure] = std::from_chars(rest.data(), end, octave);
  if (rest.empty() || failure != std::errc() || stop != end) {
    return {-1, failure == std::errc::result_out_of_range ? NoteNameError::outOfRange
                                                          : NoteNameError::noOctave};
  }
  if (octave < -kOctaveLimit || octave > kOctaveLimit) return {-1, NoteNameError::outOfRange};
  const int key = (octave - kLowestOctave) * kKeysPerOctave + semitone;
  if (key < kLowestKey || key > kHighestKey) return {-1, NoteNameError::outOfRange};
  return {key, NoteNameError::none};
}

} // namespace notes
