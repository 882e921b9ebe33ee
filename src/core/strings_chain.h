// The Strings section after the voices: the summed Strings signal passes a
// delay vibrato that fades in after each note, the three-tap ensemble, a
// two-band shelving equaliser and the band-pass "bowing" effect, and is
// panned over the footages in use.
//
//   sum --> vibrato --> ensemble --(L)--> EQ high, EQ low --> + bowing --> L
//                                 \-(R)--> EQ high, EQ low --> + bowing --> R
//
// With "Stereo Ensemble" off only the left chain runs and both sides carry
// it. The bowing envelope is the section's; the note assigner starts and
// stops it. With bowing in use it is stepped twice on most samples, so its
// fixed times run about twice as fast as they read: stored sounds rely on it.
//
// Once its input has stopped and its tail has died away the chain rests
// (chain_rest.h); its LFOs and the bowing envelope keep running.
#pragma once

#include "core/chain_rest.h"
#include "dsp/eg.h"
#include "dsp/ensemble.h"
#include "dsp/filter.h"
#include "dsp/mod_delay.h"
#include "dsp/shelf_eq.h"
#include "dsp/stereo.h"

class StringsChain {
public:
  // Every setter below wakes the chain from rest (chain_rest.h).
  // Set-up only: allocates the delay lines and sets the fixed parts; the
  // ensemble's speeds and amounts return to their defaults until the
  // parameters are applied again.
  void setSampleRate(double rate);

  void setEQHigh(double dB) {
    rest_.wake();
    eqHighL_.setGain(dB);
    eqHighR_.setGain(dB);
  }
  void setEQLow(double dB) {
    rest_.wake();
    eqLowL_.setGain(dB);
    eqLowR_.setGain(dB);
  }
  void setBowingLevel(double level) {
    rest_.wake();
    bowingLevel_ = level;
  }
  void setBowingTone(double hz) {
    rest_.wake();
    bowingFilterL_.setCutoff(hz);
    bowingFilterR_.setCutoff(hz);
  }
  void setVibratoDelay(double x) {
    rest_.wake();
    vibratoDelay_.setDecay(x);
  }
  void setVibratoSpeed(double hz) {
    rest_.wake();
    vibrato_.setSpeed(hz);
  }
  void setVibratoIntensity(double intensity) {
    rest_.wake();
    vibratoIntensity_ = intensity;
  }
  void setBowing(bool on) {
    rest_.wake();
    bowing_ = on;
  }
  void setVibratoOn(bool on) {
    rest_.wake();
    vibratoOn_ = on;
  }
  void setEnsembleOn(bool on) {
    rest_.wake();
    ensembleOn_ = on;
  }
  void setStereo(bool stereo) {
    rest_.wake();
    stereo_ = stereo;
    ensemble_.setStereo(stereo);
  }
  void setEnsembleLFO1Speed(double hz) {
    rest_.wake();
    ensemble_.setLFO1Speed(hz);
  }
  void setEnsembleLFO2Speed(double hz) {
    rest_.wake();
    ensemble_.setLFO2Speed(hz);
  }
  void setEnsembleAmount(int tap, double amount) {
    rest_.wake();
    ensemble_.setAmount(tap, amount);
  }
  void setFootages(bool sixteen, bool eight, bool four) {
    rest_.wake();
    footages_ = int(sixteen) + int(eight) + int(four);
    updateLevel();
  }
  void setPan(double pan) {
    rest_.wake();
    pan_ = pan;
    updateLevel();
  }

  // Note assignment.
  bool bowing() const { return bowing_; }
  bool vibratoOn() const { return vibratoOn_; }
  void startBowing() { bowingEnvelope_.start(); }
  void stopBowing() { bowingEnvelope_.stop(); }
  // Every Strings note fades the vibrato in again.
  void restartVibratoFade() { vibratoDelay_.start(); }

  // Control rate: the bowing envelope steps whatever the switches; the
  // vibrato and the ensemble only while the section plays.
  void controlStep(bool playing);

  // One sample while the section plays; position is the sample's place in
  // its control block (its first sample was stepped by controlStep).
  Stereo process(double sum, int position);
  // A run of samples from `position` in the control block: the same bits as
  // process() sample by sample, stage by stage where the chain cannot fall
  // to rest or wake inside the run.
  void processRun(const double* sum, int position, int n, double* left, double* right);

  void setRestAllowed(bool allowed) { rest_.setAllowed(allowed); }
  bool resting() const { return rest_.resting(); }
  // While resting: `samples` silent samples from `position` in the control
  // block, in one go (what process() would do for each of them).
  void rest(int samples, int position);

  const EG& bowingEnvelope() const { return bowingEnvelope_; }
  const BandPass& bowingFilterLeft() const { return bowingFilterL_; }
  const Stereo& level() const { return level_; }

private:
  static constexpr int kChunk = 64;
  void processChunk(const double* sum, int position, int n, double* left, double* right);

  void updateLevel() {
    if (footages_ > 0)
      level_ = {(1.0 - pan_) / footages_, pan_ / footages_};
    else
      level_ = {0.0, 0.0};
  }

  ModDelay vibrato_;
  EG vibratoDelay_; // control rate
  Ensemble ensemble_;
  ShelfEQ eqHighL_, eqHighR_;
  ShelfEQ eqLowL_, eqLowR_;
  BandPass bowingFilterL_, bowingFilterR_;
  EG bowingEnvelope_;
  ChainRest rest_;
  double bowingLevel_ = 0.0;
  double vibratoIntensity_ = 0.0;
  bool bowing_ = false, vibratoOn_ = false, ensembleOn_ = false, stereo_ = false;
  int footages_ = 0;
  double pan_ = 0.0;
  Stereo level_{};
};
