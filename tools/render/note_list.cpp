/*
 * Parses the --notes text into a Score. The text is split into comma-separated steps, each of
 * which may end in ":seconds", and each step's whitespace-separated tokens become keys through
 * parseNoteName. A running time advances by each step's length. Every note of a step gets a
 * note-on at the step's start and a note-off at its end, and the score is sorted once at the end.
 */
#include "render/note_list.h"

#include "core/note_name.h"

#include <cctype>
#include <charconv>
#include <string>

namespace render {

namespace {

using vst3host::Result;
using vst3host::Status;

// Strips whitespace from both ends. Characters are tested as unsigned char so that bytes above 127
// never reach std::isspace as negative values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// True only when the whole of `s` is a decimal integer. from_chars accepts a leading minus but not
// a plus, so "+5" or "60x" fall through to name parsing.
bool wholeInt(std::string_view s, int& value) {
  if (s.empty()) return false;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return error == std::errc() && end == s.data() + s.size();
}

} // namespace

Result<int> parseNoteName(std::string_view text) {
  const std::string shown(text);
  int number = 0;
  // Numbers are tried first, so "60" is key 60, while "-1" or "128" fail on range instead of being
  // read as names.
  if (wholeInt(text, number)) {
    if (number < 0 || number > 127) return Status::fail("note " + shown + " is not in 0..127");
    return number;
  }
  const notes::ParsedNote note = notes::parseNoteName(text);
  switch (note.error) {
  case notes::NoteNameError::none:
    return note.key;
  case notes::NoteNameError::notANoteName:
    // Empty text never parses as a number, so it reaches this case and gets its own message.
    return Status::fail(text.empty() ? std::string("empty note name")
                                     : "\"" + shown + "\" is not a note name");
  case notes::NoteNameError::noOctave:
    return Status::fail("\"" + shown + "\" needs an octave number, as in C3 (key 60)");
  case notes::NoteNameError::outOfRange:
    // Out-of-range names leave the switch for the message that names the lowest and highest keys.
    break;
  }
  return Status::fail("note " + shown + " is outside the keys " + notes::noteName(0) + ".." +
                      notes::noteName(127));
}

Result<Score> parseNoteList(std::string_view text, double defaultSeconds, int velocity) {
  if (trim(text).empty()) return Status::fail("no notes given (for example \"C3 E3 G3\")");
  Score score;
  double now = 0.0;
  std::size_t start = 0;
  // The `<=` lets the text after the last comma form a step, so a trailing comma yields an empty
  // step, which fails.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view step = trim(text.substr(start, comma - start));
    start = comma + 1;

    double length = defaultSeconds;
    // The last colon splits off the length. The length must use the whole remaining text, be above
    // 0 and be at most 3600 seconds; `!(length > 0.0)` also rejects NaN.
    if (const std::size_t colon = step.rfind(':'); colon != std::string_view::npos) {
      const std::string lengthText(trim(step.substr(colon + 1)));
      std::size_t used = 0;
      try {
        // std::stod throws when there is no number or the value is out of range. The catch sets
        // `used` to 0, so the same message reports those cases.
        length = std::stod(lengthText, &used);
      } catch (...) {
        used = 0;
      }
      if (used == 0 || used != lengthText.size() || !(length > 0.0) || length > 3600.0) {
        return Status::fail("step length \"" + lengthText + "\" is not a number of seconds");
      }
      step = trim(step.substr(0, colon));
    }
    // A step that held only a length, such as ":1", is empty here and fails.
    if (step.empty()) return Status::fail("--notes has an empty step");

    std::vector<int> chord;
    std::size_t at = 0;
    while (at < step.size()) {
      while (at < step.size() && std::isspace(static_cast<unsigned char>(step[at]))) ++at;
      std::size_t end = at;
      while (end < step.size() && !std::isspace(static_cast<unsigned char>(step[end]))) ++end;
      if (end == at) break;
      const std::string_view token = step.substr(at, end - at);
      at = end;
      // A rest token adds no key. A step of only rests is silence that still advances time, and
      // "C3 r" plays just C3.
      if (token == "r" || token == "R") continue;
      Result<int> note = parseNoteName(token);
      if (!note) return note.status();
      chord.push_back(*note);
    }
    for (int note : chord) {
      // Duplicates in a step are not merged: "C3 C3" pushes two note-ons and two note-offs for key
      // 60.
      score.events.push_back({now, EventKind::noteOn, note, velocityFromMidi(velocity)});
    }
    for (int note : chord) score.events.push_back({now + length, EventKind::noteOff, note, 0.0});
    now += length;
  }
  // The score ends when the last step ends, so a trailing rest lengthens it.
  score.endSeconds = now;
  score.sort();
  return score;
}

} // namespace render
