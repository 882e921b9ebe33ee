// The paraphonic Brass section: the Brass signals of all voices, summed, pass
// one resonant filter and one envelope, which drives both the filter's
// cutoff and the amplitude, and are panned.
//
//   sum --> VCF (cutoff + depth x env) --> x env --> pan --> Brass L/R
//
// The envelope is the section's, not a voice's: the note assigner starts
// and stops it by the section's trigger rules.
//
// With the envelope off and no input the chain rests once its filter has
// rung out (chain_rest.h): the output is 0 either way, and the filter
// stands still until a note or an envelope start wakes it.
#pragma once

#include "core/chain_rest.h"
#include "dsp/eg.h"
#include "dsp/stereo.h"
#include "dsp/vcf.h"

class BrassChain {
public:
  // Every setter below wakes the chain from rest (chain_rest.h).
  void setSampleRate(double rate) {
    filter_.setSampleRate(rate);
    envelope_.setSampleRate(rate);
    rest_.setSampleRate(rate);
  }
  void setRestAllowed(bool allowed) { rest_.setAllowed(allowed); }
  bool resting() const { return rest_.resting(); }
  // While resting with the envelope off: silent samples in one go (the
  // envelope's steps do nothing while it is off).
  void rest() { filter_.endGlide(); }

  // Cutoff as a pitch index; while the envelope runs the filter glides to it.
  void setCutoff(int pitchIndex) {
    rest_.wake();
    filter_.setCutoff(pitchIndex, envelope_.isOn());
  }
  void setResonance(double resonance) {
    rest_.wake();
    filter_.setResonance(resonance);
  }
  void setAttack(double x) {
    rest_.wake();
    envelope_.setAttack(x);
  }
  void setDecay(double x) {
    rest_.wake();
    envelope_.setDecay(x);
  }
  void setSustain(double level) {
    rest_.wake();
    envelope_.setSustain(level);
  }
  void setRelease(double x) {
    rest_.wake();
    envelope_.setRelease(x);
  }
  // Envelope depth on the cutoff, pitch-index units at full velocity.
  void setIntensity(double units) {
    rest_.wake();
    intensity_ = units;
  }
  void setFootages(bool sixteen, bool eight) {
    rest_.wake();
    sixteen_ = sixteen;
    eight_ = eight;
    updateLevel();
  }
  void setPan(double pan) {
    rest_.wake();
    pan_ = pan;
    updateLevel();
  }

  // Note assignment.
  void startEnvelope() { envelope_.start(); }
  void stopEnvelope() { envelope_.stop(); }
  bool envelopeRunning() const { return envelope_.isOn(); }
  void setVelocityFactor(double factor) {
    rest_.wake();
    velocityFactor_ = factor;
  }

  // Control rate: one envelope step whether or not the section plays, and
  // the depth of this control block.
  void controlStep() {
    envelope_.update();
    depth_ = velocityFactor_ * intensity_;
  }

  // One sample while the section plays. stepEnvelope is false at the first
  // sample of a control block, which controlStep has stepped.
  Stereo process(double sum, bool stepEnvelope) {
    if (stepEnvelope) envelope_.update();
    // No glide while the envelope is idle: the next note starts at the
    // knob's cutoff.
    const bool on = envelope_.isOn();
    if (!on) filter_.endGlide();
    const bool silent = sum == 0.0 && !on;
    if (rest_.skip(silent)) return {};
    const double env = envelope_.value();
    const double filtered = filter_.process(sum, static_cast<int>(depth_ * env));
    rest_.processed(silent, ChainRest::isQuiet(filtered));
    const double y = filtered * env;
    return {y * level_.left, y * level_.right};
  }

  // A run of samples from `position` in the control block.
  void processRun(const double* sum, int position, int n, double* left, double* right) {
    for (int i = 0; i < n; ++i) {
      const Stereo out = process(sum[i], position + i > 0);
      left[i] = out.left;
      right[i] = out.right;
    }
  }

  const EG& envelope() const { return envelope_; }
  const VCF& filter() const { return filter_; }
  const Stereo& level() const { return level_; }
  double depth() const { return depth_; }

private:
  void updateLevel() {
    // Both footages together would double the level.
    const double factor = (sixteen_ && eight_) ? 0.5 : 1.0;
    level_ = {(1.0 - pan_) * factor, pan_ * factor};
  }

  VCF filter_;
  EG envelope_;
  ChainRest rest_;
  double intensity_ = 0.0;
  double velocityFactor_ = 0.0;
  double depth_ = 0.0;
  bool sixteen_ = false, eight_ = false;
  double pan_ = 0.0;
  Stereo level_{};
};
