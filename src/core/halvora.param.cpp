// The parameter converter: every parameter's real value, whatever its
// source, is turned here into the units the engine uses and written where it
// acts - the voices' patch, the note assigner's keyboard settings, the
// Brass and Strings chains, the flanger bus, the global modulation or the
// mix. Runs on the audio thread (and at activation, outside processing).
#include "core/halvora.h"
#include "core/parameter_laws.h"

#include "dsp/constants.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns decibels into an amplitude ratio as 10^(dB x 0.05): -6 dB gives 10^-0.3, about 0.5, and 0
// dB gives 1.
constexpr double kDecibelsToLog = 0.05;
constexpr double kMaxEnvAmount = 12289.0; // pitch-index units
// The ensemble amounts reach the Strings chain at half their parameter value.
constexpr double kEnsembleAmountScale = 0.5;

// A two-way switch: 0.5 and above is on.
bool isOn(double v) {
  return v >= 0.5;
}

// A switch position: floor, within 0..highest.
int32_t position(double value, int highest) {
  // For example, position(2.7, 2) gives 2, position(-0.3, 2) gives 0 and position(5.0, 3) gives 3.
  return static_cast<int32_t>(std::clamp(std::floor(value), 0.0, static_cast<double>(highest)));
}

// Clamps to 0..1, so a value beyond the range acts as its nearest end.
double unit(double v) {
  return std::clamp(v, 0.0, 1.0);
}

} // namespace

// Every note is released before the pool switches between kTridentVoices and kMaxVoices, and the
// editor is then flagged to show the new polyphony.
void Halvora::applyTridentMode(bool on) {
  allNotesOff();
  tridentMode = on;
  voices.setSize(on ? kTridentVoices : kMaxVoices);
  updateGUI();
}

// Reads the parameter's current value and writes it, converted, to the place where it acts; an
// index with no parameter is ignored. Patch writes that are followed by patchChanged also name the
// changed setting to the pool, while the other patch fields are only stored.
void Halvora::OnParamChange(int paramIdx) {
  const qm::IParam* param = GetParam(paramIdx);
  if (!param) return;
  const double v = param->Value();
  // These are references, so each case writes straight into the pool's patch and the note
  // assigner's settings.
  VoicePatch& patch = voices.patch();
  KeyboardSettings& keys = notes.settings;

  switch (paramIdx) {
  case kTridentMode:
    applyTridentMode(isOn(v));
    break;
  case kKeyAssign:
    keys.keyAssign1 = isOn(v);
    break;
  case kTotalTune:
    modulation.setTune(v);
    break;
  case kRangeSynthe:
    // The range and split values are truncated toward zero, so 1.9 gives 1.
    keys.rangeSynthe = static_cast<int>(v);
    break;
  case kRangeBrass:
    keys.rangeBrass = static_cast<int>(v);
    break;
  case kRangeStrings:
    keys.rangeStrings = static_cast<int>(v);
    break;
  case kSplitKey:
    keys.splitKey = static_cast<int>(v);
    break;

  // Synthe: the voices' patch.
  case kVCO1Octave:
    patch.octave = position(v, 2);
    break;
  case kVCO1Wave:
    patch.wave = position(v, 2);
    voices.patchChanged(VoiceSetting::vco1Shape);
    break;
  case kVCO1PW:
    // The value is inverted: a parameter of 0.25 stores a pulse width of 0.75.
    patch.pulseWidth = 1.0 - unit(v);
    voices.patchChanged(VoiceSetting::vco1Shape);
    break;
  case kVCO1PWMSpeed:
    modulation.setPwmSpeed(v);
    break;
  case kVCO2Octave:
    patch.vco2Octave = position(v, 3);
    break;
  case kVCO2Detune:
    // The detune is clamped to -1..1, scaled by the detune range and truncated toward zero.
    patch.vco2Detune = static_cast<int32_t>(std::clamp(v, -1.0, 1.0) * laws::kVco2DetuneRange);
    voices.patchChanged(VoiceSetting::vco2Detune);
    break;
  case kVCFCutoff:
    // The cutoff is floored after clamping, so the index lies in 0..kHighestPitchIndex; 0.5 gives
    // half the highest index, rounded down.
    patch.cutoff = static_cast<int32_t>(std::floor(unit(v) * dsp::kHighestPitchIndex));
    voices.patchChanged(VoiceSetting::cutoff);
    break;
  case kVCFResonance:
    patch.resonance = v;
    voices.patchChanged(VoiceSetting::resonance);
    break;
  case kVCFKBFTrack:
    patch.keyTrack = laws::keyTrack(v);
    break;
  case kVCFEGIntensity:
    // The intensity is clamped to -kMaxEnvAmount..kMaxEnvAmount, and a negative value is kept.
    patch.envAmount = std::clamp(v, -kMaxEnvAmount, kMaxEnvAmount);
    break;
  case kVCFAttack:
    patch.vcfEnvelope.attack = v;
    voices.patchChanged(VoiceSetting::vcfAttack);
    break;
  case kVCFDecay:
    patch.vcfEnvelope.decay = v;
    voices.patchChanged(VoiceSetting::vcfDecay);
    break;
  case kVCFSustain:
    patch.vcfEnvelope.sustain = v;
    voices.patchChanged(VoiceSetting::vcfSustain);
    break;
  case kVCFRelease:
    patch.vcfEnvelope.release = v;
    voices.patchChanged(VoiceSetting::vcfRelease);
    break;
  case kVCAAttack:
    patch.vcaEnvelope.attack = v;
    voices.patchChanged(VoiceSetting::vcaAttack);
    break;
  case kVCADecay:
    patch.vcaEnvelope.decay = v;
    voices.patchChanged(VoiceSetting::vcaDecay);
    break;
  case kVCASustain:
    patch.vcaEnvelope.sustain = v;
    voices.patchChanged(VoiceSetting::vcaSustain);
    break;
  case kVCARelease:
    patch.vcaEnvelope.release = v;
    voices.patchChanged(VoiceSetting::vcaRelease);
    break;
  case kVCAAttenuator:
    // For example, a value of -20 gives 10^-1 = 0.1.
    patch.attenuator = std::pow(10.0, v * kDecibelsToLog);
    break;
  case kVCAAutoDamp:
    keys.autoDamp = isOn(v);
    // Auto damp is written both to the keyboard settings and to the patch, so the note assigner
    // and the voices each see it.
    patch.autoDamp = isOn(v);
    break;

  // Brass.
  case kBrassCutoff:
    brass.setCutoff(static_cast<int>(v * dsp::kHighestPitchIndex));
    break;
  case kBrassResonance:
    brass.setResonance(v);
    break;
  case kBrassSilentNotes:
    // Stored as an odd count: 0 gives 1, 1 gives 3 and 2 gives 5.
    keys.brassSilentNotes = 2 * static_cast<int>(v) + 1;
    break;
  case kBrassEGIntensity:
    brass.setIntensity(v);
    break;
  case kBrassAttack:
    brass.setAttack(v);
    break;
  case kBrassDecay:
    brass.setDecay(v);
    break;
  case kBrassSustain:
    brass.setSustain(v);
    break;
  case kBrassRelease:
    brass.setRelease(v);
    break;
  case kBrass16:
    patch.brass16 = isOn(v);
    // Each footage switch passes both current flags, so the chain always gets the pair as it now
    // stands.
    brass.setFootages(patch.brass16, patch.brass8);
    break;
  case kBrass8:
    patch.brass8 = isOn(v);
    brass.setFootages(patch.brass16, patch.brass8);
    break;
  case kBrassMultiTrigger:
    keys.brassMultiTrigger = isOn(v);
    break;
  case kBrassTriggerSelect:
    keys.brassTriggerSelect = isOn(v);
    break;

  // Strings.
  case kStringsAttack:
    patch.stringsAttack = v;
    voices.patchChanged(VoiceSetting::stringsAttack);
    break;
  case kStringsRelease:
    patch.stringsRelease = v;
    voices.patchChanged(VoiceSetting::stringsRelease);
    break;
  case kStringsEQHigh:
    strings.setEQHigh(v);
    break;
  case kStringsEQLow:
    strings.setEQLow(v);
    break;
  case kStringsBowingLevel:
    strings.setBowingLevel(v);
    break;
  case kStringsBowingTone:
    strings.setBowingTone(laws::bowingToneHz(v));
    break;
  case kStringsVibratoDelay:
    strings.setVibratoDelay(v);
    break;
  case kStringsVibratoSpeed:
    strings.setVibratoSpeed(v);
    break;
  case kStringsVibratoIntensity:
    strings.setVibratoIntensity(v);
    break;
  case kStringsKBDBalance:
    patch.kbdBalance = unit(v);
    break;
  case kStrings16:
    patch.strings16 = isOn(v);
    // As with Brass, all three current footage flags go to the chain at once.
    strings.setFootages(patch.strings16, patch.strings8, patch.strings4);
    break;
  case kStrings8:
    patch.strings8 = isOn(v);
    strings.setFootages(patch.strings16, patch.strings8, patch.strings4);
    break;
  case kStrings4:
    patch.strings4 = isOn(v);
    strings.setFootages(patch.strings16, patch.strings8, patch.strings4);
    break;
  // The three Strings switches list "On" first, but bowing sounds at 1 while
  // vibrato and ensemble sound at 0; stored programs depend on these senses.
  case kStringsBowing:
    strings.setBowing(v >= 0.5);
    break;
  case kStringsVibrato:
    strings.setVibratoOn(v < 0.5);
    break;
  case kStringsEnsemble:
    strings.setEnsembleOn(v < 0.5);
    break;

  // Vibrato, wheel and bend.
  case kVibIntensity:
    // The parameter scales a fixed semitone span, so a value of 0 silences the general vibrato.
    modulation.setVibratoIntensity(laws::kVibIntensitySemitones * v);
    break;
  case kVibDelay:
    modulation.setVibratoDelayOn(isOn(v));
    break;
  case kWheelVibIntensity:
    modulation.setWheelIntensity(laws::kWheelVibSemitones * v);
    break;
  case kWheelVibSpeed:
    modulation.setVibratoSpeed(v);
    break;
  case kWheelMode:
    modulation.setWheelTrill(v < 0.5); // "Trill" is the first entry
    break;
  case kPitchBend:
    // The bend range is in semitones: the pitch offset adds bendRange x bend, so a range of 2 at
    // full bend gives +2 semitones.
    modulation.setBendRange(v);
    break;
  case kVibDelayTime:
    // The time becomes the delay envelope's decay, and the vibrato grows as that envelope falls.
    modulation.setVibratoDelayTime(v);
    break;

  // Flanger.
  case kFlangerSpeed:
    flanger.setSpeed(v);
    break;
  case kFlangerFeedback:
    flanger.setFeedback(v);
    break;
  case kFlangerIntensity:
    flanger.setIntensity(v);
    break;
  case kFlangerManual:
    flanger.setManual(v);
    break;
  case kFlangerSynthe:
    flanger.setSendSynthe(isOn(v));
    break;
  case kFlangerBrass:
    flanger.setSendBrass(isOn(v));
    break;
  case kFlangerStrings:
    flanger.setSendStrings(isOn(v));
    break;
  case kStereoFlanger:
    flanger.setStereo(isOn(v));
    break;

  // Mix.
  case kTotalVolume:
    // A value of 0.5 gives unity gain, and 1 gives 2.
    totalGain = 2.0 * v;
    break;
  case kVolumeSynthe:
    patch.volumeSynthe = v;
    break;
  case kVolumeBrass:
    patch.volumeBrass = v;
    break;
  case kVolumeStrings:
    patch.volumeStrings = v;
    break;
  case kOutputSynthe:
    sections.synthe = isOn(v);
    break;
  case kOutputBrass:
    sections.brass = isOn(v);
    break;
  case kOutputStrings:
    sections.strings = isOn(v);
    break;
  case kPanSynthe:
    // This is a linear pan: 0.25 gives 0.75 left and 0.25 right, and the two always sum to 1.
    syntheLevel = {1.0 - v, v};
    break;
  case kPanBrass:
    brass.setPan(v);
    break;
  case kPanStrings:
    strings.setPan(v);
    break;
  case kVelocitySynthe:
    patch.velSynthe = unit(v);
    break;
  case kVelocityBrass:
    patch.velBrass = unit(v);
    break;
  case kVelocityStrings:
    patch.velStrings = unit(v);
    break;
  case kVelocitySyntheVCF:
    patch.velSyntheVCF = unit(v);
    break;
  case kVelocityBrassVCF:
    keys.velocityBrassVCF = v;
    break;
  case kStereoEnsemble:
    strings.setStereo(isOn(v));
    break;
  case kDetuneBrass: {
    // The editor's flag follows the raw value and is published through updateGUI, while the patch
    // flag follows what detuneLaw returns.
    detuneBrassOn = v != 0.0;
    updateGUI();
    const double d = laws::detuneLaw(v);
    patch.brassDetune = static_cast<int32_t>(d * laws::kSectionDetuneRange);
    patch.brassDetuneOn = d != 0.0;
    voices.patchChanged(VoiceSetting::brassDetune);
    break;
  }
  case kDetuneStrings: {
    // As with Brass: the raw value sets the editor's flag, and the law's result sets the voices'
    // flag.
    detuneStringsOn = v != 0.0;
    updateGUI();
    const double d = laws::detuneLaw(v);
    patch.stringsDetune = static_cast<int32_t>(d * laws::kSectionDetuneRange);
    patch.stringsDetuneOn = d != 0.0;
    voices.patchChanged(VoiceSetting::stringsDetune);
    break;
  }
  case kEnsLFO1Speed:
    strings.setEnsembleLFO1Speed(v);
    break;
  case kEnsLFO2Speed:
    strings.setEnsembleLFO2Speed(v);
    break;
  case kEns1Amount:
  case kEns2Amount:
  case kEns3Amount:
    // The three amount ids are taken as consecutive, so the index paramIdx - kEns1Amount is 0, 1
    // or 2.
    strings.setEnsembleAmount(paramIdx - kEns1Amount, kEnsembleAmountScale * v);
    break;
  // Any other parameter changes nothing in the engine.
  default:
    break;
  }
}
