#include "core/global_modulation.h"

#include "dsp/constants.h"

void GlobalModulation::setSampleRate() {
  vibratoDelay_.setSampleRate(dsp::kControlBlocksPerSecond);
  vibratoDelay_.setAttack(0.0);
  vibratoDelay_.setSustain(0.0);
  vibratoDelay_.setRelease(0.0);
}

int GlobalModulation::pitchStep() {
  vibrato_.update();
  // The general vibrato only sounds while "Vib. Delay" is on.
  double v = 0.0;
  if (vibratoDelayOn_) {
    vibratoDelay_.update();
    v = (1.0 - vibratoDelay_.value()) * vibratoIntensity_ * vibrato_.bipolar();
  }
  if (modWheel_ > 0.0) {
    if (wheelTrill_) {
      // A square trill taken from the triangle's sign.
      if (vibrato_.bipolar() > 0.0) v += modWheel_ * wheelIntensity_;
    } else {
      v += modWheel_ * wheelIntensity_ * vibrato_.bipolar();
    }
  }
  return static_cast<int>((bendRange_ * pitchBend_ + (v + tune_)) * dsp::kUnitsPerSemitone);
}
