// Second-order shelving equaliser after Zoelzer, low or high shelf.
//
// The cut is built as the exact inverse of the boost of the same size (poles
// and zeros swap), so +6 dB followed by -6 dB on one shelf is flat. The gain
// is folded to V >= 1 and its sign picks boost or cut; 0 dB is a plain wire.
#pragma once

#include "dsp/constants.h"
#include "dsp/sample_steps.h"

#include <cmath>

class ShelfEQ {
public:
  static constexpr double kDefaultFrequency = 600.0;

  // Each setter recomputes the coefficients; the states are kept.
  void setSampleRate(double rate);
  void setFrequency(double hz);
  void setGain(double dB);
  // Set before setFrequency; the instrument chooses it at reset.
  void setLowShelf(bool low) { lowShelf_ = low; }

  double process(double x);

private:
  void calcCoeff();

  double sampleRate_ = dsp::kDefaultSampleRate;
  bool lowShelf_ = false;
  double frequency_ = kDefaultFrequency;
  double gain_ = 0.0;
  double a1_ = 0.0, a2_ = 0.0, b0_ = 1.0, b1_ = 0.0, b2_ = 0.0;
  double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
  double dither_ = dsp::kDither;
};

// Per sample: defined here so the chains that call it can inline it.
inline double ShelfEQ::process(double x) {
  const double dither = dither_;
  x = dsp::sanitise(x, dither);
  const double x1 = dsp::sanitise(x1_, dither);
  const double x2 = dsp::sanitise(x2_, dither);
  const double y1 = dsp::sanitise(y1_, dither);
  const double y2 = dsp::sanitise(y2_, dither);
  dither_ = -dither;

  double y = b0_ * x + b1_ * x1 + b2_ * x2 - a1_ * y1 - a2_ * y2;
  if (!std::isfinite(y)) y = 0.0;

  x2_ = x1;
  x1_ = x;
  y2_ = y1;
  y1_ = y;
  return y;
}
