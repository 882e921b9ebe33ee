// The voice's control-rate update and its per-sample rendering.
#include "dsp/voice.h"

#include <cmath>

namespace {

// Tone filter: 400 Hz plus up to 11600 Hz following the key; at balance 0 it
// sits at a quarter of the way, 3300 Hz, for every key.
constexpr double kStringsLowestHz = 400.0;
constexpr double kStringsSpanHz = 11600.0;
constexpr double kStringsFixedFollow = 0.25;

// Full gain at velocity 127; sensitivity s scales the drop below it.
double velocityGain(double sensitivity, double velocity) {
  // With sensitivity 0.5 and velocity 0.6 the gain is 0.5 × (0.6 − 1) + 1 = 0.8. Velocity 1 always
  // gives 1, and a sensitivity of zero or below ignores velocity.
  return sensitivity > 0.0 ? sensitivity * (velocity - 1.0) + 1.0 : 1.0;
}

} // namespace

void Voice::update(int pitchOffset, bool force, const VoiceContext& context) {
  if (!active_ && !force) return;
  // The gates close only on the update where updateSettings() reports the damp countdown ending,
  // and before the envelopes step.
  if (updateSettings(pitchOffset)) closeGates(context);
  updateEGs();
  // The voice counts as sounding while its VCA or strings envelope is on. The brass gate is passed
  // on its own because it keeps a voice active only under settle()'s extra conditions.
  settle(context, egVCA_.isOn() || egStrings_.isOn(), egBrassGate_.isOn());
  // A silent filter need not finish a glide; the next note starts on target.
  if (!active_) vcf_.endGlide();
}

// Returns true only on the call where the damp countdown, which runs down while the gate is off,
// reaches zero: from 2 that is the second call, and a countdown already at 0 never fires again.
bool Voice::updateSettings(int pitchOffset) {
  const VoicePatch& patch = *patch_;

  const int p = pitchOffset + pitch_;
  vco1_.update(p);
  vco2_.update(p);

  if (synthOn_)
    gainSynthe_ = patch.volumeSynthe * patch.attenuator * velocityGain(patch.velSynthe, velocity_);
  if (brassOn_) {
    // The section's own oscillator follows the pitch only while detune is on; otherwise render()
    // takes the first oscillator's saws.
    if (patch.brassDetuneOn) vcoBrass_.update(p);
    gainBrass_ = patch.volumeBrass * velocityGain(patch.velBrass, velocity_);
  }
  if (stringsOn_) {
    if (patch.stringsDetuneOn) vcoStrings_.update(p);
    // With balance 1 the cutoff follows the key fully: a key follow of 0.5 gives 0.5 × 11600 + 400
    // = 6200 Hz.
    stringsFilter_.setCutoff(
        ((keyFollow_ - kStringsFixedFollow) * patch.kbdBalance + kStringsFixedFollow) *
            kStringsSpanHz +
        kStringsLowestHz);
    gainStrings_ = patch.volumeStrings * velocityGain(patch.velStrings, velocity_);
  }

  // A key released while others of its section are held loses its gate.
  return !gate_ && dampCountdown_ > 0 && --dampCountdown_ == 0;
}

void Voice::closeGates(const VoiceContext& context) {
  // A gate closes only while the context reports keys of that section held.
  if (context.syntheKeysHeld > 0) egSynthGate_.stop();
  if (context.brassKeysHeld > 0) egBrassGate_.stop();
}

void Voice::settle(const VoiceContext& context, bool sounding, bool brassGateOn) {
  const bool brassRunning = context.brassEnvelopeRunning;
  // Once the brass envelope is reported running, the pending flag clears and stays clear.
  if (brassOn_) brassPending_ = brassPending_ && !brassRunning;

  if (sounding)
    active_ = true;
  else if (brassGateOn)
    active_ = brassPending_ || brassRunning;
  else
    active_ = false;
}

VoiceOutput Voice::render() {
  const VoicePatch& patch = *patch_;
  VoiceOutput out;
  // Read once per sample, so brass and strings without detune share the Synthe's exact values.
  const double s16 = vco1_.getSaw16();
  const double s8 = vco1_.getSaw8();
  const double s4 = vco1_.getSaw4();

  if (synthOn_) {
    const int32_t octave = patch.octave;
    double source;
    if (patch.wave != 0)
      source = octave == 2 ? vco1_.getPWM4() : octave == 1 ? vco1_.getPWM8() : vco1_.getPWM16();
    else
      source = octave == 2 ? s4 : octave == 1 ? s8 : s16;
    // Setting 3 adds the 4' saw, 2 the 8', and any other nonzero value the 16'. The second
    // oscillator advances only while it is added, so its phase holds while it is off.
    if (patch.vco2Octave != 0) {
      source += patch.vco2Octave == 3   ? vco2_.getSaw4()
                : patch.vco2Octave == 2 ? vco2_.getSaw8()
                                        : vco2_.getSaw16();
      vco2_.next();
    }
    const double y = vcf_.process(
        source, static_cast<int>(std::floor(vcfEnvDepth_ * egVCF_.value() + keyTrackOffset_)));
    const double gate = patch.autoDamp ? egSynthGate_.value() : 1.0;
    out.synthe = y * gainSynthe_ * gate * egVCA_.value();
  }

  if (brassOn_) {
    double source = 0.0;
    if (patch.brassDetuneOn) {
      if (patch.brass16) source += vcoBrass_.getSaw16();
      if (patch.brass8) source += vcoBrass_.getSaw8();
      vcoBrass_.next();
    } else {
      if (patch.brass16) source += s16;
      if (patch.brass8) source += s8;
    }
    out.brass = gainBrass_ * egBrassGate_.value() * source;
  }

  if (stringsOn_) {
    double source = 0.0;
    if (patch.stringsDetuneOn) {
      if (patch.strings16) source += vcoStrings_.getSaw16();
      if (patch.strings8) source += vcoStrings_.getSaw8();
      if (patch.strings4) source += vcoStrings_.getSaw4();
      vcoStrings_.next();
    } else {
      if (patch.strings16) source += s16;
      if (patch.strings8) source += s8;
      if (patch.strings4) source += s4;
    }
    out.strings = stringsFilter_.process(source * gainStrings_ * egStrings_.value());
  }

  // Advanced last, after every section has read this sample's saws.
  vco1_.next();
  return out;
}
