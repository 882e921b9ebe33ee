// The flanger heard on the Total outputs: each section can send to it; its
// wet signal is added to the dry mix. With no send on it rests, and its
// modulation stands still until a send comes on again. With sends on but
// nothing sent, it rests once its tail has died away (chain_rest.h); its
// modulation runs on.
#pragma once

#include "core/chain_rest.h"
#include "dsp/mod_delay.h"
#include "dsp/stereo.h"

#include <algorithm>

class FlangerBus {
public:
  // Every setter below wakes the chain from rest (chain_rest.h).
  // Set-up only: allocates the delay line.
  void setSampleRate(double rate);

  void setSpeed(double hz) {
    rest_.wake();
    flanger_.setSpeed(hz);
  }
  void setFeedback(double feedback) {
    rest_.wake();
    flanger_.setFeedback(feedback);
  }
  void setIntensity(double intensity) {
    rest_.wake();
    flanger_.setIntensity(intensity);
  }
  void setManual(double manual) {
    rest_.wake();
    flanger_.setManual(manual);
  }
  void setStereo(bool stereo) {
    rest_.wake();
    flanger_.setStereo(stereo);
  }
  void setSendSynthe(bool on) {
    rest_.wake();
    sendSynthe_ = on;
    updateActive();
  }
  void setSendBrass(bool on) {
    rest_.wake();
    sendBrass_ = on;
    updateActive();
  }
  void setSendStrings(bool on) {
    rest_.wake();
    sendStrings_ = on;
    updateActive();
  }

  bool active() const { return active_; }
  void setRestAllowed(bool allowed) { rest_.setAllowed(allowed); }
  bool resting() const { return rest_.resting(); }
  // While resting (or inactive): `samples` silent samples in one go.
  void rest(int samples) {
    if (active_) flanger_.restFlanger(samples);
  }
  bool sendsSynthe() const { return sendSynthe_; }
  bool sendsBrass() const { return sendBrass_; }
  bool sendsStrings() const { return sendStrings_; }

  // Control rate.
  void controlStep() {
    if (active_) flanger_.update();
  }

  // One sample: the dry mix plus the wet signal of what was sent.
  Stereo mix(const Stereo& dry, Stereo sent) {
    if (!active_) return dry;
    const bool silent = sent.left == 0.0 && sent.right == 0.0;
    if (rest_.skip(silent)) {
      flanger_.restFlanger(1);
      return dry;
    }
    flanger_.processFlanger(&sent);
    rest_.processed(silent, ChainRest::isQuiet(sent.left) && ChainRest::isQuiet(sent.right));
    Stereo out = dry;
    out += sent;
    return out;
  }

  // A run: out = (dry plus the wet signal of what was sent) x gain, the
  // same bits as mix() sample by sample, then the gain.
  void mixRun(const double* dryL, const double* dryR, const double* sentL, const double* sentR,
              double gain, double* outL, double* outR, int n) {
    if (!active_) {
      for (int i = 0; i < n; ++i) {
        outL[i] = dryL[i] * gain;
        outR[i] = dryR[i] * gain;
      }
      return;
    }
    if (!rest_.awakeFor(n)) {
      for (int i = 0; i < n; ++i) {
        const Stereo out = mix({dryL[i], dryR[i]}, {sentL[i], sentR[i]});
        outL[i] = out.left * gain;
        outR[i] = out.right * gain;
      }
      return;
    }
    std::copy(sentL, sentL + n, outL);
    std::copy(sentR, sentR + n, outR);
    flanger_.processFlangerRun(outL, outR, n);
    for (int i = 0; i < n; ++i) {
      rest_.processed(sentL[i] == 0.0 && sentR[i] == 0.0,
                      ChainRest::isQuiet(outL[i]) && ChainRest::isQuiet(outR[i]));
      outL[i] = (dryL[i] + outL[i]) * gain;
      outR[i] = (dryR[i] + outR[i]) * gain;
    }
  }

private:
  void updateActive() { active_ = sendSynthe_ || sendBrass_ || sendStrings_; }

  ModDelay flanger_;
  ChainRest rest_;
  bool sendSynthe_ = false, sendBrass_ = false, sendStrings_ = false;
  bool active_ = false;
};
