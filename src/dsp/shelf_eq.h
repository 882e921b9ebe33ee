// Second-order shelving equaliser after Zoelzer, low or high shelf.
//
// The cut is built as the exact inverse of the boost of the same size (poles
// and zeros swap), so +6 dB followed by -6 dB on one shelf is flat. The gain
// is folded to V >= 1 and its sign picks boost or cut; 0 dB is a plain wire.
#pragma once

#include "dsp/constants.h"
#include "dsp/sample_steps.h"

#include <cmath>

// A shelf's coefficients, for one shelf (V = double) or two side by side
// (dsp::Pair). Unlike a Filter's, its feed-forward taps are not symmetric;
// its states and dither are a biquad's (sample_steps.h).
template <class V>
struct ShelfCoefficients {
  V b0, b1, b2, a1, a2;

  template <class S>
  static auto fieldsOf(S& s) {
    return std::tie(s.b0, s.b1, s.b2, s.a1, s.a2);
  }
};

class ShelfEQ {
public:
  static constexpr double kDefaultFrequency = 600.0;

  // Each setter recomputes the coefficients; the states are kept.
  void setSampleRate(double rate);
  void setFrequency(double hz);
  void setGain(double dB);
  // Set before setFrequency; the instrument chooses it at reset.
  void setLowShelf(bool low) { lowShelf_ = low; }

  double process(double x) { return step<dsp::ScalarOps>(k_, s_, x); }
  // What a sample reads and writes, for a chain that runs the step itself;
  // restore() takes back what it changed.
  const ShelfCoefficients<double>& coefficients() const { return k_; }
  const BiquadState<double>& state() const { return s_; }
  void restore(const BiquadState<double>& state) { s_ = state; }

  // One sample (sample_steps.h explains Ops).
  template <class Ops>
  static typename Ops::V step(const ShelfCoefficients<typename Ops::V>& k,
                              BiquadState<typename Ops::V>& s, typename Ops::V x) {
    using V = typename Ops::V;
    const V dither = s.dither;
    x = dsp::sanitise<Ops>(x, dither);
    // The states are finite (a sanitised input, an output zeroed unless
    // finite): they only take the dither.
    const V x1 = s.x1 + dither;
    const V x2 = s.x2 + dither;
    const V y1 = s.y1 + dither;
    const V y2 = s.y2 + dither;
    s.dither = -dither;
    V y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
    y = Ops::zeroUnless(Ops::isFinite(y), y);
    s.x2 = x1;
    s.x1 = x;
    s.y2 = y1;
    s.y1 = y;
    return y;
  }

private:
  void calcCoeff();

  double sampleRate_ = dsp::kDefaultSampleRate;
  bool lowShelf_ = false;
  double frequency_ = kDefaultFrequency;
  double gain_ = 0.0;
  ShelfCoefficients<double> k_{1.0, 0.0, 0.0, 0.0, 0.0};
  BiquadState<double> s_{0.0, 0.0, 0.0, 0.0, dsp::kDither};
};
