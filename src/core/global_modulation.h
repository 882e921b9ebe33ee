// What moves every voice at once, once per control block: the PWM LFO that
// every VCO 1 reads, and the global pitch offset - tuning, pitch bend, the
// delayed general vibrato and the wheel's vibrato or trill.
#pragma once

#include "dsp/eg.h"
#include "dsp/phase_lfo.h"

class GlobalModulation {
public:
  // Set-up only: the vibrato's delay envelope runs at the control rate.
  void setSampleRate();
  // A new sample rate centres the wheel and the bend.
  void resetControllers() {
    pitchBend_ = 0.0;
    modWheel_ = 0.0;
  }

  void setPwmSpeed(double hz) { pwm_.setSpeed(hz); }
  void setVibratoSpeed(double hz) { vibrato_.setSpeed(hz); }
  void setVibratoIntensity(double semitones) { vibratoIntensity_ = semitones; }
  void setVibratoDelayOn(bool on) { vibratoDelayOn_ = on; }
  void setVibratoDelayTime(double x) { vibratoDelay_.setDecay(x); }
  void setWheelIntensity(double semitones) { wheelIntensity_ = semitones; }
  void setWheelTrill(bool trill) { wheelTrill_ = trill; }
  void setBendRange(double semitones) { bendRange_ = semitones; }
  void setTune(double semitones) { tune_ = semitones; }

  // MIDI: bend -1..+1, wheel 0..1.
  void setPitchBend(double bend) { pitchBend_ = bend; }
  void setModWheel(double wheel) { modWheel_ = wheel; }
  // The delayed vibrato starts again (the first note of a phrase).
  void restartVibratoDelay() { vibratoDelay_.start(); }

  // VCO 1's pulse-width source, 0..1, at a stable address.
  const double* pwmSource() const { return &pwm_.unipolar1(); }

  // Control rate: the PWM LFO first (the voices read it), then the pitch
  // offset in pitch-index units for this control block.
  void pwmStep() { pwm_.update(); }
  int pitchStep();

  double pitchBend() const { return pitchBend_; }
  double modWheel() const { return modWheel_; }

private:
  PhaseLFO pwm_;
  PhaseLFO vibrato_;
  EG vibratoDelay_; // control rate
  double vibratoIntensity_ = 0.0;
  bool vibratoDelayOn_ = false;
  double wheelIntensity_ = 0.0;
  bool wheelTrill_ = false;
  double bendRange_ = 0.0;
  double tune_ = 0.0;
  double pitchBend_ = 0.0;
  double modWheel_ = 0.0;
};
