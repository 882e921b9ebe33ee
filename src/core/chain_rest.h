// Rest for a shared chain whose input and state have gone silent.
//
// A chain (the Strings effects, the flanger) keeps ringing after its input
// stops: delay lines, filter states and the filters' denormal dither. Once
// its input has been exactly 0 and its output within kQuiet of 0 for longer
// for kSettleSeconds (ten times the longest delay line), what is left
// inside it is the filters' denormal dither, noise of about 1e-13. From then
// on it rests: it returns silence and its states stand still until a sample
// that is not 0 arrives, which wakes it at once, on that sample. A change of
// any of its settings wakes it too, and the quiet time starts again.
//
// Resting changes the output by that noise only. While resting the chain
// gives exact zeros instead of the dither's 1e-13; on waking, its frozen
// states differ from those of a chain that never rested by about as much,
// far below hearing and below the pinned sound's tolerance (1e-9 of the
// peak of a channel that carries sound). What must not drift keeps moving
// while it rests: LFOs and envelopes run, and the modulated delays advance
// their clocks, write positions and tap glides exactly as processing
// would, so the modulation comes back in step to the bit.
#pragma once

#include <cmath>

class ChainRest {
public:
  static constexpr double kQuiet = 1e-10;
  static constexpr double kSettleSeconds = 0.5;

  void setSampleRate(double rate) {
    settleSamples_ = static_cast<long>(rate * kSettleSeconds);
    wake();
  }
  // Off: the chain never rests (for comparisons in tests).
  void setAllowed(bool allowed) {
    allowed_ = allowed;
    if (!allowed) wake();
  }

  // At a sample whose input is `silent`: true while the chain may skip it.
  bool skip(bool silent) {
    if (!silent) resting_ = false;
    return resting_;
  }
  // After a processed sample: its input silent and its output quiet?
  void processed(bool silent, bool quiet) {
    if (silent && quiet) {
      if (++quietSamples_ >= settleSamples_ && allowed_) resting_ = true;
    } else {
      quietSamples_ = 0;
    }
  }
  // Whether the next `samples` samples are all processed whatever they
  // carry: awake, and too few of them to reach the settle time. A run that
  // is can be processed stage by stage and its samples reported afterwards.
  bool awakeFor(int samples) const {
    return !resting_ && (!allowed_ || quietSamples_ + samples < settleSamples_);
  }
  void wake() {
    resting_ = false;
    quietSamples_ = 0;
  }

  static bool isQuiet(double v) { return std::abs(v) <= kQuiet; }

  bool resting() const { return resting_; }

private:
  long settleSamples_ = 22050;
  long quietSamples_ = 0;
  bool resting_ = false;
  bool allowed_ = true;
};
