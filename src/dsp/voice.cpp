// Set-up, notes, pedal and patch changes of the voice; the per-sample and
// control-rate paths are in voice.process.cpp.
#include "dsp/voice.h"

#include <algorithm>
#include <cmath>

namespace {

// Velocity 127 maps to 1.0 and 64 to about 0.504.
constexpr double kInvVelocity = 0.007874015748031496; // 1/127
constexpr int kMaxVelocity = 127;
// With kInvKeySpan, note 24 gives a key-follow of 0, note 60 gives (36/72)² = 0.25, and note 96 or
// above gives 1.
constexpr int kLowestKey = 24;                       // tone filter tracking starts here
constexpr double kInvKeySpan = 0.013888888888888888; // 1/72: up to note 96
// keyTrackOffset_ is zero at this note; with keyTrack 128, note 72 gives an offset of 12 × 128 =
// 1536.
constexpr int kMiddleC = 60;
// The patch's wave value that turns on pulse-width modulation for VCO 1.
constexpr int32_t kPwmWave = 2;

} // namespace

const VoicePatch Voice::kDefaultPatch{};

void Voice::setPatch(const VoicePatch* patch) {
  // A null patch falls back to the defaults, so patch_ is never null.
  patch_ = patch ? patch : &kDefaultPatch;
}

bool Voice::setSampleRate(double rate) {
  // NaN, infinities, zero and negative rates return before any field changes, which is how
  // "changes nothing" holds.
  if (!(rate > 0.0 && std::isfinite(rate))) return false;
  sampleRate_ = rate;
  velocity_ = 0.0;
  keyFollow_ = 0.0;
  active_ = gate_ = sustainPedal_ = brassPending_ = false;
  dampCountdown_ = 0;
  // Note 48 at 128 pitch-index units per semitone, matching the member defaults.
  pitch_ = 6144;
  note_ = 48;

  // VCO 1 keeps its PWM switch, which patchChanged(vco1Shape) sets from the patch. The VCOs' own
  // rate checks match the one above, so these calls cannot be refused here.
  vco1_.setSampleRate(rate);
  // Only VCO 1 has a modulation source.
  for (VCO* vco : {&vco2_, &vcoBrass_, &vcoStrings_}) {
    vco->setSampleRate(rate);
    vco->setPwmEnabled(false);
  }
  vcf_.setSampleRate(rate);
  stringsFilter_.setSampleRate(rate);
  // Fixed Q for the Strings tone low-pass; only its coefficients change per block.
  stringsFilter_.setQ(0.5);

  for (EG* eg : {&egSynthGate_, &egBrassGate_, &egVCF_, &egVCA_, &egStrings_})
    eg->setSampleRate(rate);
  // Both gate envelopes get a fixed shape: a fast attack, no decay, full sustain and a fast
  // release, so they act as short on/off ramps.
  for (EG* eg : {&egSynthGate_, &egBrassGate_}) {
    eg->setAttack(kGateTime);
    eg->setDecay(0.0);
    eg->setSustain(1.0);
    eg->setRelease(kGateTime);
  }
  // Strings decay and sustain are fixed here; attack and release come from the patch.
  egStrings_.setDecay(0.0);
  egStrings_.setSustain(1.0);
  return true;
}

void Voice::setNoteOn(int note, int pitch, int velocity, int sequence, bool synthe, bool brass,
                      bool strings, bool brassPending, const VoiceContext& context) {
  const VoicePatch& patch = *patch_;
  pitch_ = pitch;
  active_ = true;
  gate_ = true;
  brassPending_ = brassPending;
  note_ = note;
  sequence_ = sequence;
  // A countdown left from this voice's previous release would otherwise run
  // on at the next key-up and cut the note even while the pedal holds it.
  dampCountdown_ = 0;

  // Out-of-range velocities clamp first, so 200 acts as 127 and -5 acts as 0.
  velocity_ = std::clamp(velocity, 0, kMaxVelocity) * kInvVelocity;
  // Depth = ((v − 1) × s + 1) × envAmount. With s = 0.5 and v = 0 this gives half the amount; with
  // s = 1 and v = 0 it gives none. A sensitivity of zero or less ignores velocity.
  vcfEnvDepth_ = patch.velSyntheVCF > 0.0
                     ? ((velocity_ - 1.0) * patch.velSyntheVCF + 1.0) * patch.envAmount
                     : patch.envAmount;
  const double k = std::clamp((note - kLowestKey) * kInvKeySpan, 0.0, 1.0);
  keyFollow_ = k * k;
  keyTrackOffset_ = (note - kMiddleC) * patch.keyTrack;

  // Envelopes restart from where they are; phases and filter states run on.
  synthOn_ = synthe;
  // Only the sections that play the note restart their envelopes; the others keep their state and
  // their flag goes false.
  if (synthe) {
    egSynthGate_.start();
    egVCF_.start();
    egVCA_.start();
  }
  brassOn_ = brass;
  if (brass) egBrassGate_.start();
  stringsOn_ = strings;
  if (strings) egStrings_.start();

  // Offset 1 until the next control block brings the global one.
  update(1, false, context);
}

// The gate envelopes stay open here. The countdown arms the delayed gate check of the damping, and
// brassPending_ is dropped.
void Voice::release() {
  brassPending_ = false;
  egVCF_.stop();
  egVCA_.stop();
  egStrings_.stop();
  dampCountdown_ = kDampBlocks;
}

void Voice::setNoteOff(bool immediate) {
  // gate_ is cleared even while the pedal holds the note, so a later pedal lift knows to release
  // it.
  gate_ = false;
  brassPending_ = false;
  if (sustainPedal_) return;
  release();
  // Zeroing the countdown stops the delayed check from firing later; both gates close now.
  if (immediate) {
    dampCountdown_ = 0;
    egSynthGate_.stop();
    egBrassGate_.stop();
  }
}

void Voice::setSustain(bool down) {
  sustainPedal_ = down;
  // Lifting the pedal releases only keys already up; keys still held play on.
  if (!down && !gate_) release();
}

void Voice::patchChanged(VoiceSetting setting) {
  // Each case reads just its own setting from the current patch and hands it to the part that
  // keeps it.
  const VoicePatch& patch = *patch_;
  switch (setting) {
  case VoiceSetting::vco1Shape:
    vco1_.setPwmEnabled(patch.wave == kPwmWave);
    vco1_.setPulseWidth(patch.pulseWidth);
    break;
  case VoiceSetting::vco2Detune:
    vco2_.setPitchOffset(patch.vco2Detune);
    break;
  case VoiceSetting::brassDetune:
    vcoBrass_.setPitchOffset(patch.brassDetune);
    break;
  case VoiceSetting::stringsDetune:
    vcoStrings_.setPitchOffset(patch.stringsDetune);
    break;
  case VoiceSetting::cutoff:
    // A sounding note glides to the new cutoff.
    vcf_.setCutoff(patch.cutoff, egVCA_.isOn());
    break;
  case VoiceSetting::resonance:
    vcf_.setResonance(patch.resonance);
    break;
  case VoiceSetting::vcfAttack:
    egVCF_.setAttack(patch.vcfEnvelope.attack);
    break;
  case VoiceSetting::vcfDecay:
    egVCF_.setDecay(patch.vcfEnvelope.decay);
    break;
  case VoiceSetting::vcfSustain:
    egVCF_.setSustain(patch.vcfEnvelope.sustain);
    break;
  case VoiceSetting::vcfRelease:
    egVCF_.setRelease(patch.vcfEnvelope.release);
    break;
  case VoiceSetting::vcaAttack:
    egVCA_.setAttack(patch.vcaEnvelope.attack);
    break;
  case VoiceSetting::vcaDecay:
    egVCA_.setDecay(patch.vcaEnvelope.decay);
    break;
  case VoiceSetting::vcaSustain:
    egVCA_.setSustain(patch.vcaEnvelope.sustain);
    break;
  case VoiceSetting::vcaRelease:
    egVCA_.setRelease(patch.vcaEnvelope.release);
    break;
  case VoiceSetting::stringsAttack:
    egStrings_.setAttack(patch.stringsAttack);
    break;
  case VoiceSetting::stringsRelease:
    egStrings_.setRelease(patch.stringsRelease);
    break;
  }
}
