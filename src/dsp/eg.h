// EG: the instrument's one ADSR envelope.
//
// Every segment is a one-pole approach to a target, and attack, decay and
// release share one time law. Attack aims at 10/9 and release at -1/9, so the
// segment that covers 9/10 of the way to its target is exactly the full rise
// from 0 to 1 (or the full fall from 1 to 0): the envelope reaches its end in
// finite time and then changes state.
//
//   value
//   1 +     /\                         attack: towards 10/9 until 1
//     |    /  `-._______               decay:  towards sustain, forever
//     |   /             \              release: towards -1/9 until 0
//   0 +--/---------------`---->
//       start()        stop()
//
// The coefficient carries ln 10 divided by the update rate, so the times are
// the same whether the envelope is stepped per sample or once per millisecond
// (setSampleRate(dsp::kControlBlocksPerSecond) for control-rate use).
#pragma once

#include "dsp/sample_steps.h"

#include <cstdint>

class EG {
public:
  enum State : int32_t { kOff = 0, kAttack = 1, kDecay = 2, kRelease = 3 };

  // Resets to off at value 0; the settings are kept. An unusable rate (not
  // finite, not positive) is refused and changes nothing.
  EG() { steps_.decayCoefficient = coefficientFor(0.0); }

  bool setSampleRate(double rate);

  // Settings 0..1 (sustain is a level, the others time settings). A new time
  // takes effect at once in its own segment.
  void setAttack(double x);
  void setDecay(double x);
  void setSustain(double level);
  void setRelease(double x);

  // Attack from the current value (a restarted envelope does not drop to 0).
  void start();
  // Release from the current value; off at once if the value is not above 0.
  void stop();

  // One step (one sample, or one control block at the control rate).
  void update() { dsp::envelopeStep<dsp::ScalarOps>(steps_); }

  bool isOn() const { return state() != kOff; }
  double value() const { return steps_.value; }
  State state() const { return static_cast<State>(static_cast<int32_t>(steps_.state)); }
  // True when a step changes nothing: off, or holding its decay level.
  bool isSettled() const { return dsp::envelopeSettled<dsp::ScalarOps>(steps_); }

  // What a step reads and writes, as a record the voice lanes carry for
  // eight envelopes at once; restore() takes back what they stepped.
  const EnvelopeState<double>& steps() const { return steps_; }
  void restore(const EnvelopeState<double>& steps) { steps_ = steps; }

  // Seconds to cover 9/10 of a segment for a time setting x.
  static double segmentSeconds(double x);

private:
  double coefficientFor(double x) const;

  void setState(State state) { steps_.state = static_cast<double>(state); }

  // Its decayCoefficient is coefficientFor(decay_), kept so that reaching
  // the top of the attack costs no power function; sustain is the level.
  EnvelopeState<double> steps_{};
  double attack_ = 0.0;
  double decay_ = 0.0;
  double release_ = 0.0;
  double rate_ = 0.002302585092994046; // ln 10 / 1000
};
