// The computer keyboard as a small MIDI keyboard, for trying the instrument
// without one: two rows as on a piano (Z S X D C V G B H N J M , for the
// lower octave, Q 2 W 3 E R 5 T 6 Y 7 U I 9 O 0 P above it), "-" and "="
// (or Left and Right) an octave down and up, "[" and "]" (or Down and Up)
// a softer or harder touch. Keys are X keysyms.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include "framework/midi.h"

namespace player {

class ComputerKeyboard {
public:
  static constexpr int kDefaultBase = 48; // C3 on the lower row's Z
  static constexpr std::array<int, 5> kVelocities{40, 64, 80, 100, 127};

  // What a key does: a MIDI message to play, or nothing (the key changed
  // the octave or the touch, or means nothing here).
  std::optional<qm::IMidiMsg> key(unsigned long keysym, bool down);
  // Note-offs for every key still held (the window lost the focus).
  template <class Send>
  void releaseAll(Send send) {
    for (const auto& [keysym, note] : held_) send(qm::IMidiMsg::NoteOff(note, 0));
    held_.clear();
  }

  int base() const { return base_; }
  int velocity() const { return kVelocities[static_cast<size_t>(velocityStep_)]; }
  // "C3, touch 100", for the status strip.
  std::string describe() const;

private:
  int base_ = kDefaultBase;
  int velocityStep_ = 3;
  std::map<unsigned long, int> held_; // key -> the note it started
};

} // namespace player
