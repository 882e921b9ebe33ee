// Note assignment: which voice plays a note, which sections it sounds in,
// and what it does to the shared Brass and bowing envelopes and the delayed
// vibrato. It keeps the held keys and one held-key counter per section, and
// hands each voice what the voice needs of them.
//
// The counters are deliberately loose (signed, never clamped, zeroed when a
// note finds no key held): a count at or below zero means "first note of a
// phrase", which closes gates and restarts envelopes.
#pragma once

#include "core/brass_chain.h"
#include "core/global_modulation.h"
#include "core/held_keys.h"
#include "core/strings_chain.h"
#include "core/voice_pool.h"
#include "dsp/tuning.h"

// Which sections are played at all ("Output Synthe", "Output Brass",
// "Output Strings"); the render loop reads them too.
struct SectionSwitches {
  bool synthe = false;
  bool brass = false;
  bool strings = false;
};

struct KeyboardSettings {
  enum Range { kLower = 0, kBoth = 1, kUpper = 2 };
  bool keyAssign1 = false; // "Key Assign" "1": a key keeps its voice
  int splitKey = 0;
  int rangeSynthe = 0, rangeBrass = 0, rangeStrings = 0;
  bool autoDamp = false;
  bool brassMultiTrigger = false, brassTriggerSelect = false;
  int brassSilentNotes = 0; // keys held before a Brass note restarts the envelope
  double velocityBrassVCF = 0.0;
};

class NoteAssigner {
public:
  NoteAssigner(VoicePool& voices, BrassChain& brass, StringsChain& strings,
               GlobalModulation& modulation, Tuning& tuning, const SectionSwitches& sections)
      : voices_(voices), brass_(brass), strings_(strings), modulation_(modulation), tuning_(tuning),
        sections_(sections) {}
  NoteAssigner(const NoteAssigner&) = delete;
  NoteAssigner& operator=(const NoteAssigner&) = delete;

  KeyboardSettings settings;

  // velocity 1..127: velocity-0 note-ons have become note-offs already.
  void noteOn(int note, int velocity);
  void noteOff(int note);
  void sustain(bool down);
  // Releases every voice at once; the counters, the pedal and the shared
  // envelopes stay as they are (the next note-on clears the counters).
  void allNotesOff();
  // Resets: the held keys go; at a new sample rate the counters and serial
  // too.
  void reset(bool newSampleRate);

  // What the voices read this control block.
  VoiceContext context() const { return {syntheKeys_, brassKeys_, brass_.envelopeRunning()}; }

  static bool isInRange(int range, int note, int splitKey);

  const HeldKeys& heldKeys() const { return held_; }
  int syntheKeys() const { return syntheKeys_; }
  int brassKeys() const { return brassKeys_; }
  int stringsKeys() const { return stringsKeys_; }
  int noteSerial() const { return noteSerial_; }
  bool sustainPedal() const { return sustainPedal_; }

private:
  int chooseVoice(int note, int voiceCount) const;

  VoicePool& voices_;
  BrassChain& brass_;
  StringsChain& strings_;
  GlobalModulation& modulation_;
  Tuning& tuning_;
  const SectionSwitches& sections_;

  HeldKeys held_;
  int syntheKeys_ = 0, brassKeys_ = 0, stringsKeys_ = 0;
  int noteSerial_ = 0;
  bool sustainPedal_ = false;
};
