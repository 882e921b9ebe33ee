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
#include "dsp/pair_ops.h"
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

  // A run's samples one by one, the envelope's and the filter's states held
  // in locals (registers) and stored back when the run ends. position is
  // the first sample's place in its control block: the first sample of a
  // block was stepped by controlStep.
  class Run {
  public:
    Run(BrassChain& chain, int position)
        : chain_(chain), envelope_(chain.envelope_.steps()), glide_(chain.filter_.glide()),
          filter_(chain.filter_.steps()), position_(position),
          // An envelope that a step would not change (off, or held at its
          // sustain level) stays so for the run: nothing starts or stops it
          // inside one.
          settled_(dsp::envelopeSettled<dsp::ScalarOps>(envelope_)) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
      chain_.envelope_.restore(envelope_);
      chain_.filter_.restore(glide_);
      chain_.filter_.restore(filter_);
    }

    Stereo step(double sum) {
      if (position_++ > 0 && !settled_) dsp::envelopeStep<dsp::ScalarOps>(envelope_);
      // No glide while the envelope is idle: the next note starts at the
      // knob's cutoff.
      const bool on = static_cast<int32_t>(envelope_.state) != EG::kOff;
      if (!on) glide_.current = glide_.target;
      const bool silent = sum == 0.0 && !on;
      if (chain_.rest_.skip(silent)) return {};
      const double env = envelope_.value;
      const VCFTables& tables = chain_.filter_.tables();
      const double filtered = dsp::vcfStep<dsp::ChainOps>(
          glide_, filter_, true, sum, static_cast<int>(chain_.depth_ * env), tables.freq2rad.data(),
          tables.resoScaler.data());
      chain_.rest_.processed(silent, ChainRest::isQuiet(filtered));
      const double y = filtered * env;
      return {y * chain_.level_.left, y * chain_.level_.right};
    }

  private:
    BrassChain& chain_;
    EnvelopeState<double> envelope_;
    VcfGlide<double> glide_;
    VcfState<double> filter_;
    int position_;
    bool settled_;
  };

  // One sample while the section plays. stepEnvelope is false at the first
  // sample of a control block, which controlStep has stepped.
  Stereo process(double sum, bool stepEnvelope) {
    return Run(*this, stepEnvelope ? 1 : 0).step(sum);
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
