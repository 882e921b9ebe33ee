// Note names read back as the panel writes them, and what is refused.
#include "core/note_name.h"

#include <gtest/gtest.h>

namespace {

using notes::NoteNameError;

// Each key from notes::kLowestKey to notes::kHighestKey goes through noteName and back through
// parseNoteName. ASSERT_TRUE ends the test at the first name that fails to parse, so parsed.key is
// never compared for a refused name.
TEST(NoteName, EveryKeyReadsBackFromTheNameItIsShownWith) {
  for (int key = notes::kLowestKey; key <= notes::kHighestKey; ++key) {
    const notes::ParsedNote parsed = notes::parseNoteName(notes::noteName(key));
    ASSERT_TRUE(parsed) << notes::noteName(key);
    EXPECT_EQ(parsed.key, key) << notes::noteName(key);
  }
}

TEST(NoteName, ReadsFlatsLowerCaseAndRefusesWhatIsNoKey) {
  // The table puts C3 at key 60 and Db-2 at key 1, which fits key = 12 × (octave + 2) + semitone.
  // For example, G8 gives 12 × 10 + 7 = 127, so G#8 (128) and Cb-2 (−1) are out of range.
  struct Case {
    const char* text;
    int key;
    NoteNameError error;
  } cases[] = {
      {"C3", 60, NoteNameError::none},
      {"c3", 60, NoteNameError::none},
      {"Bb2", 58, NoteNameError::none},
      {"Db-2", 1, NoteNameError::none},
      {"B#2", 60, NoteNameError::none},
      {"G8", 127, NoteNameError::none},
      {"", -1, NoteNameError::notANoteName},
      {"H3", -1, NoteNameError::notANoteName},
      {"60", -1, NoteNameError::notANoteName},
      {"C", -1, NoteNameError::noOctave},
      {"C#", -1, NoteNameError::noOctave},
      {"C3 ", -1, NoteNameError::noOctave},
      {"C3.5", -1, NoteNameError::noOctave},
      {"Cb-2", -1, NoteNameError::outOfRange},
      {"G#8", -1, NoteNameError::outOfRange},
      {"C9", -1, NoteNameError::outOfRange},
      {"C-3", -1, NoteNameError::outOfRange},
      {"C99999999999", -1, NoteNameError::outOfRange},
      {"C-2147483648", -1, NoteNameError::outOfRange},
  };
  for (const Case& c : cases) {
    const notes::ParsedNote parsed = notes::parseNoteName(c.text);
    // The text is quoted in the failure message so that an empty name or a trailing space shows
    // up.
    EXPECT_EQ(parsed.error, c.error) << '"' << c.text << '"';
    // The key is compared only for accepted names; the −1 in refused cases is never checked.
    if (c.error == NoteNameError::none) {
      EXPECT_EQ(parsed.key, c.key) << c.text;
    }
  }
}

} // namespace
