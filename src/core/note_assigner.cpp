/*
 * Turns note-ons, note-offs and the sustain pedal into voice assignments and section gate events.
 * noteOn picks a voice with chooseVoice, updates the per-section key counters and the shared Brass
 * and bowing envelopes, then records the key in held_ and gives the chosen voice its note along
 * with context(). noteOff reverses the counters and releases matching voices; the shared envelopes
 * stop only once their section has no key held and the pedal is up. sustain and allNotesOff act on
 * every slot of the pool, up to VoicePool::kMaxVoices.
 */
#include "core/note_assigner.h"

namespace {
// Full MIDI velocity; dividing by it maps velocities 1..127 onto the range just above 0 up to 1
// for the Brass VCF factor.
constexpr double kMaxVelocity = 127.0;
} // namespace

// An unknown range code matches no note, so the note sounds in none of that section.
bool NoteAssigner::isInRange(int range, int note, int split) {
  switch (range) {
  case KeyboardSettings::kLower:
    return note < split;
  case KeyboardSettings::kBoth:
    return true;
  case KeyboardSettings::kUpper:
    return note >= split;
  default:
    return false;
  }
}

// Without "Key Assign" 1 the voice follows the count of keys already held, because noteOn calls
// this before held_.press: with 4 voices and 5 keys held, the next note goes to voice 1.
int NoteAssigner::chooseVoice(int note, int voiceCount) const {
  if (!settings.keyAssign1) return held_.count() % voiceCount;
  // Same key again, else a free voice, else the oldest note.
  for (int v = 0; v < voiceCount; ++v)
    if (voices_[v].note() == note) return v;
  // Second pass: the lowest-numbered idle voice.
  for (int v = 0; v < voiceCount; ++v)
    if (!voices_[v].isActive()) return v;
  // Every voice is busy, so steal the one with the smallest sequence, which is the earliest
  // note-on serial; ties go to the lower index.
  int oldest = 0;
  for (int v = 1; v < voiceCount; ++v)
    if (voices_[v].sequence() < voices_[oldest].sequence()) oldest = v;
  return oldest;
}

void NoteAssigner::noteOn(int note, int velocity) {
  // A skipped note changes nothing: no voice, counter, held key or serial.
  if (tuning_.noteShouldBeSkipped(note)) return;
  const int voiceCount = voices_.size();
  // Before "Trident Mode" is first applied there is no pool to play.
  if (voiceCount <= 0) return;
  const KeyboardSettings& k = settings;
  const int chosen = chooseVoice(note, voiceCount);

  // First key of a phrase: the counters restart from 0 here, even if earlier note-offs left them
  // below zero.
  if (held_.empty()) {
    syntheKeys_ = brassKeys_ = stringsKeys_ = 0;
    modulation_.restartVibratoDelay(); // legato notes do not restart it
  }

  const bool syntheOn = sections_.synthe && isInRange(k.rangeSynthe, note, k.splitKey);
  if (syntheOn) {
    // Auto damp closes the Synthe gates of every other voice on the first Synthe key of a phrase,
    // unless the pedal holds them.
    if (!sustainPedal_ && k.autoDamp && syntheKeys_ <= 0)
      for (int v = 0; v < voiceCount; ++v)
        if (v != chosen) voices_[v].setGateSyntheOff();
    ++syntheKeys_;
  }

  const bool brassOn = sections_.brass && isInRange(k.rangeBrass, note, k.splitKey);
  bool brassPending = false;
  if (brassOn) {
    if (!sustainPedal_ && brassKeys_ <= 0)
      for (int v = 0; v < voiceCount; ++v) voices_[v].setGateBrassOff();
    bool restart;
    // Multi trigger restarts on every Brass note. Trigger select restarts once brassKeys_ reaches
    // brassSilentNotes: with 2, the third Brass key restarts. Otherwise only the first Brass key
    // restarts. A note that does not restart is marked pending for its voice.
    if (k.brassMultiTrigger)
      restart = true;
    else if (k.brassTriggerSelect)
      restart = brassKeys_ >= k.brassSilentNotes;
    else
      restart = brassKeys_ <= 0;
    if (restart) brass_.startEnvelope();
    brassPending = !restart;
    // The factor is (v/127 − 1)·depth + 1, so velocity 127 gives 1, and velocity 64 at depth 0.5
    // gives about 0.75.
    brass_.setVelocityFactor(k.velocityBrassVCF > 0.0
                                 ? (velocity / kMaxVelocity - 1.0) * k.velocityBrassVCF + 1.0
                                 : 1.0);
    ++brassKeys_;
  }

  const bool stringsOn = sections_.strings && isInRange(k.rangeStrings, note, k.splitKey);
  if (stringsOn) {
    // Bowing starts only on the first Strings key; the vibrato fade restarts on each one.
    if (strings_.bowing() && stringsKeys_ <= 0) strings_.startBowing();
    if (strings_.vibratoOn()) strings_.restartVibratoFade();
    ++stringsKeys_;
  }

  // The counters already include this note, so the context() handed to the voice reports them.
  held_.press(note, velocity);
  ++noteSerial_;
  voices_[chosen].setNoteOn(note, tuning_.getFrequency(note), velocity, noteSerial_, syntheOn,
                            brassOn, stringsOn, brassPending, context());
}

void NoteAssigner::noteOff(int note) {
  const KeyboardSettings& k = settings;
  // The counters drop by the current range settings, whether or not the key was held.
  held_.release(note);
  if (sections_.synthe && isInRange(k.rangeSynthe, note, k.splitKey)) --syntheKeys_;
  if (sections_.brass && isInRange(k.rangeBrass, note, k.splitKey)) --brassKeys_;
  if (sections_.strings && isInRange(k.rangeStrings, note, k.splitKey)) --stringsKeys_;

  const int voiceCount = voices_.size();
  for (int v = 0; v < voiceCount; ++v) {
    Voice& voice = voices_[v];
    // Every active voice on this note is released.
    if (voice.isActive() && voice.note() == note) voice.setNoteOff(false);
  }

  // With the pedal down the shared envelopes keep running; sustain(false) stops them later.
  if (sustainPedal_) return;
  if (sections_.brass && brassKeys_ <= 0) brass_.stopEnvelope();
  if (sections_.strings && stringsKeys_ <= 0) strings_.stopBowing();
}

void NoteAssigner::sustain(bool down) {
  sustainPedal_ = down;
  // Covers every slot of the pool, not only the first voices_.size().
  for (int v = 0; v < VoicePool::kMaxVoices; ++v) voices_[v].setSustain(down);
  if (down) return;
  if (sections_.brass && brassKeys_ < 1) brass_.stopEnvelope();
  if (sections_.strings && stringsKeys_ < 1) strings_.stopBowing();
}

void NoteAssigner::allNotesOff() {
  held_.clear();
  for (int v = 0; v < VoicePool::kMaxVoices; ++v) {
    voices_[v].setSustain(false);
    // Passes true, where noteOff passes false.
    voices_[v].setNoteOff(true);
  }
}

void NoteAssigner::reset(bool newSampleRate) {
  held_.clear();
  // The counters and serial survive; the next note-on with no key held zeroes the counters anyway.
  if (!newSampleRate) return;
  noteSerial_ = 0;
  syntheKeys_ = brassKeys_ = stringsKeys_ = 0;
}
