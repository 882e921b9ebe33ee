// Second-order filters for the fixed-function parts of the sound.
//
// Filter is a one-sample-per-call biquad whose coefficients come from a
// virtual calcCoeffs(), run only when the cutoff or Q is set, never per
// sample. The feed-forward taps are b0 * (x + x2) + b1 * x1: symmetric, so a
// single b0 also weighs the input two samples back.
//
// LowPass is the audio-EQ cookbook low-pass. BandPass shares the cookbook
// band-pass denominator but has b2 = +b0 rather than -b0: its zeros sit at a
// quarter of the sample rate and it passes low frequencies (DC gain
// sin(w) / (4 (1 - cos w))). That numerator is the bowing sound of the
// Strings section, so it stays.
#pragma once

#include "dsp/constants.h"
#include "dsp/sample_steps.h"

class Filter {
public:
  static constexpr double kDefaultQ = 0.5;

  Filter() { steps_.dither = dsp::kDither; }
  Filter(const Filter&) = default;
  Filter& operator=(const Filter&) = default;
  virtual ~Filter() = default;

  // Clears states and coefficients: the output is 0 until setCutoff or setQ.
  void setSampleRate(double rate);
  void setCutoff(double hz);
  // setting 0..1, mapped to q = 0.9 * setting + 0.1.
  void setQ(double setting);

  double process(double x) {
    return dsp::biquadStep<dsp::ScalarOps>(coefficients_, steps_, true, x);
  }

  double w() const { return w_; }
  double q() const { return q_; }
  double sampleRate() const { return sampleRate_; }

  // What a sample reads and writes, as records the voice lanes carry for
  // eight filters at once; restore() takes back what they changed.
  const BiquadCoefficients<double>& coefficients() const { return coefficients_; }
  const BiquadState<double>& steps() const { return steps_; }
  void restore(const BiquadState<double>& steps) { steps_ = steps; }

protected:
  virtual void calcCoeffs() {}

  double w_ = 0.0;
  double q_ = kDefaultQ;
  double sampleRate_ = dsp::kDefaultSampleRate;
  // Feedback signs folded in (added).
  BiquadCoefficients<double> coefficients_{};

private:
  BiquadState<double> steps_{};
  // The coefficients belong to w_ and q_ (setSampleRate clears them).
  bool coefficientsFresh_ = false;
};

class LowPass : public Filter {
protected:
  void calcCoeffs() override;
};

class BandPass : public Filter {
protected:
  void calcCoeffs() override;
};
