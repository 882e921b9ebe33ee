// The flanger heard on the Total outputs: each section can send to it; its
// wet signal is added to the dry mix. With no send on it rests, and its
// modulation stands still until a send comes on again.
#pragma once

#include "dsp/mod_delay.h"
#include "dsp/stereo.h"

class FlangerBus {
public:
  // Set-up only: allocates the delay line.
  void setSampleRate(double rate);

  void setSpeed(double hz) { flanger_.setSpeed(hz); }
  void setFeedback(double feedback) { flanger_.setFeedback(feedback); }
  void setIntensity(double intensity) { flanger_.setIntensity(intensity); }
  void setManual(double manual) { flanger_.setManual(manual); }
  void setStereo(bool stereo) { flanger_.setStereo(stereo); }
  void setSendSynthe(bool on) {
    sendSynthe_ = on;
    updateActive();
  }
  void setSendBrass(bool on) {
    sendBrass_ = on;
    updateActive();
  }
  void setSendStrings(bool on) {
    sendStrings_ = on;
    updateActive();
  }

  bool active() const { return active_; }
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
    flanger_.processFlanger(&sent);
    return {dry.left + sent.left, dry.right + sent.right};
  }

private:
  void updateActive() { active_ = sendSynthe_ || sendBrass_ || sendStrings_; }

  ModDelay flanger_;
  bool sendSynthe_ = false, sendBrass_ = false, sendStrings_ = false;
  bool active_ = false;
};
