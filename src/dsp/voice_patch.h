// VoicePatch: the settings every voice plays with, in engine units, written
// by the instrument's parameter converter and read by all voices of the pool.
//
// A voice reads most fields where it uses them (note-on, its control-rate
// update, its sample). Some settings live on inside objects with state of
// their own: a filter that glides to a new cutoff, an envelope in the middle
// of a segment, an oscillator's detune. For those the owner tells every
// voice which one changed (Voice::patchChanged), at the moment it changes.
#pragma once

#include <cstdint>

struct EnvelopeSettings {
  double attack = 0.0;
  double decay = 0.0;
  double sustain = 0.0;
  double release = 0.0;
};

struct VoicePatch {
  // VCO 1: footage 0 = 16', 1 = 8', 2 = 4'; wave 0 sawtooth, 1 pulse,
  // 2 pulse-width modulation; pulseWidth 1 = square, 0 = no pulse.
  int32_t octave = 0;
  int32_t wave = 0;
  double pulseWidth = 0.0;
  // VCO 2: 0 off, 1 16', 2 8', 3 4'; detune in pitch-index units.
  int32_t vco2Octave = 0;
  int32_t vco2Detune = 0;
  // VCF: cutoff as a pitch index, keyboard tracking in pitch-index units per
  // key, envelope depth in pitch-index units.
  int32_t cutoff = 0;
  double resonance = 0.0;
  double keyTrack = 0.0;
  double envAmount = 0.0;
  EnvelopeSettings vcfEnvelope;
  // VCA: attenuator as a linear gain.
  EnvelopeSettings vcaEnvelope;
  double attenuator = 1.0;
  bool autoDamp = false;
  // Brass and Strings footages. A section with its detune on reads its own
  // oscillator, detuned by a pitch-index offset (which a very small detune
  // truncates to 0: the section still reads its own oscillator), else VCO 1.
  bool brass16 = false, brass8 = false;
  bool brassDetuneOn = false;
  int32_t brassDetune = 0;
  bool strings16 = false, strings8 = false, strings4 = false;
  bool stringsDetuneOn = false;
  int32_t stringsDetune = 0;
  double stringsAttack = 0.0;
  double stringsRelease = 0.0;
  double kbdBalance = 0.0;
  // Section volumes and velocity sensitivities, 0..1.
  double volumeSynthe = 0.0, volumeBrass = 0.0, volumeStrings = 0.0;
  double velSynthe = 0.0, velBrass = 0.0, velStrings = 0.0, velSyntheVCF = 0.0;
};

// The settings that live on in a voice's own objects.
enum class VoiceSetting {
  vco1Shape, // wave or pulse width
  vco2Detune,
  brassDetune,
  stringsDetune,
  cutoff,
  resonance,
  vcfAttack,
  vcfDecay,
  vcfSustain,
  vcfRelease,
  vcaAttack,
  vcaDecay,
  vcaSustain,
  vcaRelease,
  stringsAttack,
  stringsRelease,
};

// What a voice learns from the note assigner: the keys held per section and
// whether the shared Brass envelope sounds, as they stand when it is handed
// over (each control block, and at the voice's note-on).
struct VoiceContext {
  int syntheKeysHeld = 0;
  int brassKeysHeld = 0;
  bool brassEnvelopeRunning = false;
};
