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

#include "dsp/constants.h"
#include "dsp/sample_steps.h"

#include <cstdint>
#include <vector>

struct VCFTables {
  explicit VCFTables(double sampleRate);

  double sampleRate;
  std::vector<double> freq2rad;   // cutoff as an angle per sample
  std::vector<double> resoScaler; // feedback gain at full resonance
};

class VCF {
public:
  VCF();

  // Set-up only: takes the shared tables for this rate and resets the states.
  void setSampleRate(double rate);

  // With glide the current cutoff walks toward the target one unit per
  // sample; without it the cutoff jumps.
  void setCutoff(int cutoff, bool glide);

  // 0..1; takes effect on the next sample.
  void setResonance(double value);

  // Jumps to the target at once (used when the sound falls silent).
  void endGlide() { glide_.current = glide_.target; }

  // One sample; modulation is a pitch-index offset for this sample only.
  double process(double input, int modulation) {
    return dsp::vcfStep<dsp::ScalarOps>(glide_, steps_, true, input, modulation,
                                        tables_->freq2rad.data(), tables_->resoScaler.data());
  }

  double sampleRate() const { return sampleRate_; }
  const VCFTables& tables() const { return *tables_; }
  int cutoffCurrent() const { return static_cast<int>(glide_.current); }
  int cutoffTarget() const { return static_cast<int>(glide_.target); }
  double resonance() const { return steps_.resonance; }
  // Number of coefficient recomputations since construction (cheap to keep,
  // lets callers see that a steady cutoff costs none).
  std::uint64_t coefficientUpdates() const { return static_cast<std::uint64_t>(steps_.updates); }

  // What a sample reads and writes, as records the voice lanes carry for
  // eight filters at once; restore() takes back what they changed.
  const VcfGlide<double>& glide() const { return glide_; }
  const VcfState<double>& steps() const { return steps_; }
  void restore(const VcfGlide<double>& glide) { glide_ = glide; }
  void restore(const VcfState<double>& steps) { steps_ = steps; }

private:
  const VCFTables* tables_ = nullptr;
  double sampleRate_ = dsp::kDefaultSampleRate;
  // The cutoffs are whole numbers. The coefficients start stale: a flag
  // rather than a cached cutoff of -1, which a negative modulation can reach
  // and would then skip the recomputation.
  VcfGlide<double> glide_{};
  VcfState<double> steps_{};
};
