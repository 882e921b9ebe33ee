/*
 * Turns X keysyms into MIDI note messages or into octave and touch changes. key() looks the keysym
 * up in a fixed table of semitone offsets and adds the current base; held_ records which note each
 * pressed key started, so its release sends a note-off for that same note even if the octave
 * changed in between. Keys outside the table act only on press, moving the base or the velocity
 * step within clamped limits, and describe() formats both for display.
 */
#include "products/player/computer_keyboard.h"

#include <X11/keysym.h>

#include <algorithm>

namespace player {

namespace {
// The base moves by whole octaves from 48, so clamping to 0..96 keeps it on a C.
constexpr int kLowestBase = 0;
constexpr int kHighestBase = 96;
constexpr int kOctave = 12;

// Semitones above the base for the piano keys of the two rows.
std::optional<int> semitone(unsigned long keysym) {
  // The comma and Q both map to 12, so the lower row's last key repeats the upper row's first
  // note.
  static const std::map<unsigned long, int> keys = {
      {XK_z, 0},      {XK_s, 1},  {XK_x, 2},  {XK_d, 3},  {XK_c, 4},  {XK_v, 5},
      {XK_g, 6},      {XK_b, 7},  {XK_h, 8},  {XK_n, 9},  {XK_j, 10}, {XK_m, 11},
      {XK_comma, 12}, {XK_q, 12}, {XK_2, 13}, {XK_w, 14}, {XK_3, 15}, {XK_e, 16},
      {XK_r, 17},     {XK_5, 18}, {XK_t, 19}, {XK_6, 20}, {XK_y, 21}, {XK_7, 22},
      {XK_u, 23},     {XK_i, 24}, {XK_9, 25}, {XK_o, 26}, {XK_0, 27}, {XK_p, 28}};
  const auto it = keys.find(keysym);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

constexpr const char* kNoteNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};
} // namespace

std::optional<qm::IMidiMsg> ComputerKeyboard::key(unsigned long keysym, bool down) {
  if (const auto step = semitone(keysym)) {
    if (down) {
      // Held already: the keyboard's repeat, not a new note.
      if (held_.count(keysym)) return std::nullopt;
      // For example, base 48 plus E (16) gives note 64.
      const int note = base_ + *step;
      if (note > 127) return std::nullopt;
      held_[keysym] = note;
      return qm::IMidiMsg::NoteOn(note, velocity(), 0);
    }
    const auto it = held_.find(keysym);
    if (it == held_.end()) return std::nullopt;
    const int note = it->second;
    held_.erase(it);
    return qm::IMidiMsg::NoteOff(note, 0);
  }
  if (!down) return std::nullopt;
  switch (keysym) {
  case XK_minus:
  case XK_Left:
    // Clamped: at base 0, "-" leaves the base at 0.
    base_ = std::max(base_ - kOctave, kLowestBase);
    break;
  case XK_equal:
  case XK_Right:
    base_ = std::min(base_ + kOctave, kHighestBase);
    break;
  case XK_bracketleft:
  case XK_Down:
    velocityStep_ = std::max(velocityStep_ - 1, 0);
    break;
  case XK_bracketright:
  case XK_Up:
    velocityStep_ = std::min(velocityStep_ + 1, static_cast<int>(kVelocities.size()) - 1);
    break;
  default:
    break;
  }
  return std::nullopt;
}

std::string ComputerKeyboard::describe() const {
  // MIDI note 60 is C4.
  return std::string("keys ") + kNoteNames[base_ % kOctave] + std::to_string(base_ / kOctave - 1) +
         " touch " + std::to_string(velocity());
}

} // namespace player
