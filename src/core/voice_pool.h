// The pool of 64 voices and the patch they all play with. Only the first
// size() voices are played ("Trident Mode" plays 8); the others keep every
// setting and whatever state they had, and resume from it when the pool
// grows again.
//
// Rendering runs the voices eight at a time in SIMD lanes (dsp/voice_lanes.h):
// a run of samples is rendered group by group, voice-major, into per-lane
// section sums. The Voice objects keep the rules for notes, pedal, patch
// changes and the control-rate update; the lanes hold the per-sample state
// from the first run on and are given back before anyone looks at a voice
// again (every access goes through operator[], which gives it back first).
// The control-rate update happens in the lanes (Voice::updateInLanes): only
// the new pitches, gains and tone filter travel out, and nothing travels
// back until a note, a patch change or a reader needs it.
//
// A group whose voices are all silent and whose envelopes all stand still
// falls asleep: it is neither copied nor rendered until one of its voices is
// touched, which costs an idle instance nothing but a flag test per group.
#pragma once

#include "dsp/voice.h"
#include "dsp/voice_lanes.h"
#include "dsp/voice_patch.h"

#include <array>

class VoicePool {
public:
  static constexpr int kMaxVoices = 64;
  static constexpr int kGroupSize = VoiceLanes::kLanes;
  static constexpr int kGroups = kMaxVoices / kGroupSize;
  // Longest run rendered in one go; longer runs are cut.
  static constexpr int kMaxRun = 256;

  VoicePool() {
    for (Voice& voice : voices_) voice.setPatch(&patch_);
    // The first call through the SIMD dispatch looks at the CPU; let that
    // happen here rather than on the audio thread.
    (void)voice_lanes::currentTarget();
  }
  VoicePool(const VoicePool&) = delete;
  VoicePool& operator=(const VoicePool&) = delete;

  // Set-up only: silences every voice.
  void setSampleRate(double rate, const double* pwmSource) {
    touch();
    for (Voice& voice : voices_) {
      voice.setSampleRate(rate);
      voice.setPwmSource(pwmSource);
    }
    awake_.fill(true);
  }

  // The converter writes the patch, then tells every voice (the played ones
  // and the others) what changed when the setting lives on in the voice.
  VoicePatch& patch() { return patch_; }
  const VoicePatch& patch() const { return patch_; }
  void patchChanged(VoiceSetting setting) {
    touch();
    for (Voice& voice : voices_) voice.patchChanged(setting);
    awake_.fill(true);
  }

  int size() const { return size_; }
  // Whole groups only ("Trident Mode" plays 8, otherwise 64): a count in
  // between is rounded up to the next group.
  void setSize(int voices) {
    touch();
    const int clamped = voices < 0 ? 0 : voices > kMaxVoices ? kMaxVoices : voices;
    size_ = (clamped + kGroupSize - 1) / kGroupSize * kGroupSize;
    awake_.fill(true);
  }
  // A voice someone may change wakes its group.
  Voice& operator[](int i) {
    touch();
    awake_[static_cast<size_t>(i / kGroupSize)] = true;
    return voices_[static_cast<size_t>(i)];
  }
  // Whether a voice sounds, without giving the lanes back or waking its
  // group: a run of samples never changes it.
  bool isActive(int i) const { return voices_[static_cast<size_t>(i)].isActive(); }
  const Voice& operator[](int i) const {
    giveBack();
    return voices_[static_cast<size_t>(i)];
  }

  // Control rate: the played voices, in order.
  void update(int pitchOffset, const VoiceContext& context);

  // n samples of the played voices, summed per section into synthe, brass
  // and strings (n values each). stepFirst: the first sample steps the
  // envelopes (it does not at the start of a control block, where the
  // update has stepped them).
  // Returns false when no voice group ran: the sums are all 0.
  bool render(int n, bool stepFirst, double* synthe, double* brass, double* strings);

  // Groups currently rendered (for tests and benchmarks).
  int awakeGroups() const;

private:
  int groupCount() const { return (size_ + kGroupSize - 1) / kGroupSize; }
  // Copies the lanes back into the voices where they hold newer state.
  void giveBack() const;
  // Before a voice may change: the lanes will need a full copy.
  void touch() {
    giveBack();
    lanesStale_ = true;
  }
  bool renderChunk(int n, bool stepFirst, double* synthe, double* brass, double* strings);

  VoicePatch patch_;
  // Mutable: reading a voice gives the lanes back first.
  mutable std::array<Voice, kMaxVoices> voices_;
  std::array<VoiceLanes, kGroups> lanes_;
  std::array<bool, kGroups> awake_{};
  // Where the newest state is. The lanes hold newer envelopes (and glide)
  // after an update or a run, and newer phases and filter states after a
  // run; the voices hold anything newer after a touch.
  mutable bool envelopesInLanes_ = false;
  mutable bool statesInLanes_ = false;
  bool lanesStale_ = true;
  int size_ = 0; // until "Trident Mode" is first applied
  // Per-lane section sums of a run: [sample][lane].
  alignas(64) double synthe_[kMaxRun * kGroupSize];
  alignas(64) double brass_[kMaxRun * kGroupSize];
  alignas(64) double strings_[kMaxRun * kGroupSize];
};
