// The pool of 64 voices and the patch they all play with. Only the first
// size() voices are played ("Trident Mode" plays 8); the others keep every
// setting and whatever state they had, and resume from it when the pool
// grows again.
#pragma once

#include "dsp/voice.h"
#include "dsp/voice_patch.h"

#include <array>

class VoicePool {
public:
  static constexpr int kMaxVoices = 64;

  VoicePool() {
    for (Voice& voice : voices_) voice.setPatch(&patch_);
  }
  VoicePool(const VoicePool&) = delete;
  VoicePool& operator=(const VoicePool&) = delete;

  // Set-up only: silences every voice.
  void setSampleRate(double rate, const double* pwmSource) {
    for (Voice& voice : voices_) {
      voice.setSampleRate(rate);
      voice.setPwmSource(pwmSource);
    }
  }

  // The converter writes the patch, then tells every voice (the played ones
  // and the others) what changed when the setting lives on in the voice.
  VoicePatch& patch() { return patch_; }
  const VoicePatch& patch() const { return patch_; }
  void patchChanged(VoiceSetting setting) {
    for (Voice& voice : voices_) voice.patchChanged(setting);
  }

  int size() const { return size_; }
  void setSize(int voices) { size_ = voices < 0 ? 0 : voices > kMaxVoices ? kMaxVoices : voices; }
  Voice& operator[](int i) { return voices_[static_cast<size_t>(i)]; }
  const Voice& operator[](int i) const { return voices_[static_cast<size_t>(i)]; }

  // Control rate: the played voices, in order.
  void update(int pitchOffset, const VoiceContext& context) {
    for (int v = 0; v < size_; ++v)
      voices_[static_cast<size_t>(v)].update(pitchOffset, false, context);
  }

  // One sample of the played voices, summed per section in voice order. At
  // the first sample of a control block the update has just stepped the
  // envelopes.
  VoiceOutput process(bool stepEnvelopes) {
    VoiceOutput sum;
    for (int v = 0; v < size_; ++v) {
      Voice& voice = voices_[static_cast<size_t>(v)];
      if (stepEnvelopes) voice.updateEGs();
      const VoiceOutput out = voice.process();
      sum.synthe += out.synthe;
      sum.brass += out.brass;
      sum.strings += out.strings;
    }
    return sum;
  }

private:
  VoicePatch patch_;
  std::array<Voice, kMaxVoices> voices_;
  int size_ = 0; // until "Trident Mode" is first applied
};
