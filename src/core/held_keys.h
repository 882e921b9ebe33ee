// The keys held down: one slot per MIDI note, so pressing a key never
// allocates. A second note-on of a held note only replaces its velocity; one
// note-off lets it go however many note-ons came before. Notes outside
// 0..127 are never held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class HeldKeys {
public:
  static constexpr int kNotes = 128;

  // A velocity above 0 holds the note (or replaces its velocity); 0 or less
  // lets it go.
  void press(int note, int velocity) {
    if (!valid(note)) return;
    if (velocity <= 0) {
      release(note);
      return;
    }
    uint8_t& slot = velocity_[static_cast<std::size_t>(note)];
    if (slot == 0) ++count_;
    slot = static_cast<uint8_t>(velocity > kMaxVelocity ? kMaxVelocity : velocity);
  }
  void release(int note) {
    if (!valid(note)) return;
    uint8_t& slot = velocity_[static_cast<std::size_t>(note)];
    if (slot != 0) --count_;
    slot = 0;
  }
  void clear() {
    velocity_.fill(0);
    count_ = 0;
  }

  int count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // 0 when the note is not held.
  int velocity(int note) const {
    return valid(note) ? velocity_[static_cast<std::size_t>(note)] : 0;
  }

private:
  static constexpr int kMaxVelocity = 255;
  static bool valid(int note) { return note >= 0 && note < kNotes; }

  std::array<uint8_t, kNotes> velocity_{};
  int count_ = 0;
};
