// Four-pole resonant low-pass: a ladder of four identical bilinear one-pole
// sections with global resonance feedback, solved without a unit delay in
// the loop.
//
//   x --(+)--> [G,s1] --> [G,s2] --> [G,s3] --> [G,s4] --> (state only)
//        ^-(k * sat(y))<-------------------------------------+
//
// The output y is the linear estimate of the fourth stage, computed from the
// states before they advance; the states then advance with the feedback
// passed through a rational soft saturator (about 5 tanh(v / 5)).
//
// Cutoff is a pitch index (1/128 semitone), so envelope and key tracking add
// as integers and a glide moves one unit per sample. Coefficients are only
// recomputed when the total cutoff or the resonance changes; the angle and
// the resonance scaling come from per-rate tables shared by every filter
// running at that rate.
#pragma once

#include "dsp/sanitise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct VCFTables {
  static constexpr int kHighestIndex = 17280;
  static constexpr int kSize = kHighestIndex + 1;

  explicit VCFTables(double sampleRate);

  double sampleRate;
  std::vector<double> freq2rad;   // cutoff as an angle per sample
  std::vector<double> resoScaler; // feedback gain at full resonance
};

class VCF {
public:
  static constexpr double kDefaultSampleRate = 44100.0;
  static constexpr double kDither = 1e-13;

  VCF();

  // Set-up only: takes the shared tables for this rate and resets the states.
  void setSampleRate(double rate);

  // With glide the current cutoff walks toward the target one unit per
  // sample; without it the cutoff jumps.
  void setCutoff(int cutoff, bool glide);

  // 0..1; takes effect on the next sample.
  void setResonance(double value);

  // Jumps to the target at once (used when the sound falls silent).
  void endGlide() { cutoffCurrent_ = cutoffTarget_; }

  // One sample; modulation is a pitch-index offset for this sample only.
  double process(double input, int modulation);

  double sampleRate() const { return sampleRate_; }
  const VCFTables& tables() const { return *tables_; }
  int cutoffCurrent() const { return cutoffCurrent_; }
  int cutoffTarget() const { return cutoffTarget_; }
  double resonance() const { return resonance_; }
  // Number of coefficient recomputations since construction (cheap to keep,
  // lets callers see that a steady cutoff costs none).
  std::uint64_t coefficientUpdates() const { return coefficientUpdates_; }

private:
  // Rational stand-in for 5 tanh(v / 5); the two branches meet at |0.2 v| = 3.
  static double saturate(double v) {
    const double r = 0.2 * v;
    if (r < -3.0) return -5.0;
    if (r > 3.0) return 5.0;
    const double r2 = r * r;
    return (r2 + 27.0) * (5.0 * r) / (9.0 * r2 + 27.0);
  }

  const VCFTables* tables_ = nullptr;
  double sampleRate_ = kDefaultSampleRate;
  int cutoffTarget_ = 0;
  double resonance_ = 0.0;
  double g4_ = 0.0;
  double g_ = 0.0;
  double pole_ = 0.0;
  double feedback_ = 0.0;
  double outputGain_ = 1.0;
  double norm_ = 1.0;
  int cutoffCurrent_ = 0;
  int cutoffCached_ = 0;
  // A flag rather than a cached value of -1: -1 is a cutoff a negative
  // modulation can reach, and would then skip the recomputation.
  bool coefficientsStale_ = true;
  int glideStep_ = 0;
  double s1_ = 0.0, s2_ = 0.0, s3_ = 0.0, s4_ = 0.0;
  double dither_ = kDither;
  std::uint64_t coefficientUpdates_ = 0;

  friend struct VoiceLaneIO; // copies the state in and out of voice lanes
};

// Per sample: defined here so the chains that call it can inline it.
inline double VCF::process(double input, int modulation) {
  if (cutoffCurrent_ != cutoffTarget_) {
    // No step (a reset put the cutoff at 0 after a jump) means jump, in both
    // directions; otherwise a cutoff below its target would never move.
    cutoffCurrent_ += glideStep_;
    if (glideStep_ == 0 || (glideStep_ > 0 && cutoffCurrent_ > cutoffTarget_) ||
        (glideStep_ < 0 && cutoffCurrent_ < cutoffTarget_))
      cutoffCurrent_ = cutoffTarget_;
  }

  const int total = cutoffCurrent_ + modulation;
  if (total != cutoffCached_ || coefficientsStale_) {
    cutoffCached_ = total;
    coefficientsStale_ = false;
    ++coefficientUpdates_;
    const int i = std::clamp(total, 0, VCFTables::kHighestIndex);
    const double w = tables_->freq2rad[i];
    feedback_ = tables_->resoScaler[i] * resonance_;
    const double spread = 2.0 * std::abs(resonance_ - 0.5);
    outputGain_ = 2.0 - spread * spread;
    const double h = 1.0 / (w + 2.0);
    pole_ = (w - 2.0) * h;
    g_ = h * w;
    g4_ = (g_ * g_) * (g_ * g_);
    norm_ = 1.0 / (g4_ * feedback_ + 1.0);
  }

  const double G = g_;
  const double pole = pole_;
  const double dither = dither_;
  const double x = dsp::sanitise(input, dither);
  double s1 = dsp::sanitise(s1_, dither);
  double s2 = dsp::sanitise(s2_, dither);
  double s3 = dsp::sanitise(s3_, dither);
  double s4 = dsp::sanitise(s4_, dither);
  dither_ = -dither;

  const double y = (g4_ * x + ((s1 * G + s2) * G + s3) * G + s4) * norm_;
  const double fb = saturate(y);

  const double v = (x - feedback_ * fb) * G;
  const double a1 = s1 + v;
  s1 = v - pole * a1;
  const double a2 = s2 + G * a1;
  s2 = G * a1 - pole * a2;
  const double a3 = s3 + G * a2;
  s3 = G * a2 - pole * a3;
  const double a4 = s4 + G * a3;
  s4 = G * a3 - pole * a4;

  s1_ = s1;
  s2_ = s2;
  s3_ = s3;
  s4_ = s4;
  return y * outputGain_;
}
