// Voice: one key, rendered for all three sections at once.
//
//   VCO 1      +--> Synthe:  footage or pulse (+ VCO 2) -> VCF -> gate x VCA
//   16' 8' 4' -+--> Brass:   16' + 8' x Brass gate       (summed by the instrument)
//              +--> Strings: 16' + 8' + 4' x envelope -> tone low-pass  (summed)
//
// Brass and Strings read VCO 1's footages unless their own detune is set, in
// which case each section reads its own oscillator so that it beats against
// the others. A section that does not play the note costs nothing and leaves
// its oscillator where it was.
//
// Two rates: update() once per control block (pitch, gains, tone filter,
// damping, activity), process() and updateEGs() once per sample.
//
// The voice plays with the pool's VoicePatch and never looks up at the
// instrument: the note assigner hands it the note's pitch and, with each
// update, the held keys and the Brass envelope it needs for damping.
//
// Damping: a key released while other keys of its section are still held has
// its gate closed 40 control blocks later, so fast playing does not pile up
// releases; the last key of a phrase keeps its gate and rings out through its
// release envelope.
#pragma once

#include "dsp/eg.h"
#include "dsp/filter.h"
#include "dsp/vcf.h"
#include "dsp/vco.h"
#include "dsp/voice_lanes.h"
#include "dsp/voice_patch.h"

#include <cstdint>

struct VoiceOutput {
  double synthe = 0.0;
  double brass = 0.0;
  double strings = 0.0;
};

class Voice {
public:
  static const VoicePatch kDefaultPatch;

  // Control blocks between a normal release and the gate check.
  static constexpr int32_t kDampBlocks = 40;
  // Gate envelopes: as fast as the envelope goes (about 5.6 ms), full sustain.
  static constexpr double kGateTime = 0.01;

  // Not owned; read while the voice plays. Until one is set the voice plays
  // with a patch of defaults.
  void setPatch(const VoicePatch* patch);
  // VCO 1's pulse-width modulation source, 0..1; read once per control block.
  void setPwmSource(const double* source) { vco1_.setPwmSource(source); }

  // Set-up only (may build the per-rate tables). Silences the voice. An
  // unusable rate (not finite, not positive) is refused and changes nothing.
  bool setSampleRate(double rate);

  // pitch: the note's pitch index (tuning applied); velocity 1..127 (clamped
  // to 0..127); the three flags say which sections play the note;
  // brassPending that the shared Brass envelope was not restarted for it.
  void setNoteOn(int note, int pitch, int velocity, int sequence, bool synthe, bool brass,
                 bool strings, bool brassPending, const VoiceContext& context);
  // immediate: close both gates now instead of after the damping delay.
  void setNoteOff(bool immediate);
  void setSustain(bool down);
  void setGateSyntheOff() { egSynthGate_.stop(); }
  void setGateBrassOff() { egBrassGate_.stop(); }

  // A setting of the patch that lives on in the voice's objects changed.
  void patchChanged(VoiceSetting setting);

  // Control rate. pitchOffset is the global offset (tuning, bend, vibrato)
  // in pitch-index units; force runs the update on an inactive voice too.
  void update(int pitchOffset, bool force, const VoiceContext& context);

  // Per sample, on every sample of a control block but the first (update
  // has stepped the envelopes there).
  void updateEGs() {
    egSynthGate_.update();
    egBrassGate_.update();
    egVCF_.update();
    egVCA_.update();
    egStrings_.update();
  }

  // One sample. A silent voice returns zeros and advances nothing. The pool
  // renders its voices in lanes (voice_lanes.h): process() and render() are
  // the reference those lanes are tested against.
  VoiceOutput process() {
    if (!active_) return {};
    return render();
  }

  // Copies the voice into lane `lane` of a lane group (everything the lane
  // renderer reads), and takes back what a run of samples changed.
  void exportLane(VoiceLanes& lanes, int lane) const;
  void importLane(const VoiceLanes& lanes, int lane);
  // Parts of the way back: the envelopes and the filter's glide, which an
  // update changes, ...
  void importEnvelopes(const VoiceLanes& lanes, int lane);
  // ... and the rest of what a run changes: phases and filter states.
  void importStates(const VoiceLanes& lanes, int lane);

  // update() of a group of eight voices whose envelopes and filter glides
  // live in their lanes (voice i in lane i, the lanes' other state as
  // current as the voices'): what update() changes lands in the lanes, the
  // envelopes step there, and only a gate that the damping closes travels
  // to its voice and back. Afterwards the lanes hold newer envelopes and
  // glides than the voices.
  static void updateInLanes(Voice* group, VoiceLanes& lanes, int pitchOffset,
                            const VoiceContext& context);

  // True when stepping the envelopes of this silent voice changes nothing:
  // each is off, or holds a level its next step keeps exactly.
  bool isSettled() const;

  bool isActive() const { return active_; }
  bool gate() const { return gate_; }
  bool sustainPedal() const { return sustainPedal_; }
  bool brassPending() const { return brassPending_; }
  int32_t note() const { return note_; }
  int32_t pitch() const { return pitch_; }
  int32_t sequence() const { return sequence_; }
  double gainSynthe() const { return gainSynthe_; }
  double gainBrass() const { return gainBrass_; }
  double gainStrings() const { return gainStrings_; }

  const VCO& vco1() const { return vco1_; }
  const VCO& vco2() const { return vco2_; }
  const VCO& vcoBrass() const { return vcoBrass_; }
  const VCO& vcoStrings() const { return vcoStrings_; }
  const VCF& vcf() const { return vcf_; }
  const EG& egSynthGate() const { return egSynthGate_; }
  const EG& egBrassGate() const { return egBrassGate_; }
  const EG& egVCF() const { return egVCF_; }
  const EG& egVCA() const { return egVCA_; }
  const EG& egStrings() const { return egStrings_; }
  const LowPass& stringsFilter() const { return stringsFilter_; }

private:
  VoiceOutput render();
  void release();
  // The parts of update(): pitches, gains and tone filter (true when the
  // damping closes the gates now); closing them; and, after the envelopes'
  // step, whether the voice sounds on.
  bool updateSettings(int pitchOffset);
  void closeGates(const VoiceContext& context);
  void settle(const VoiceContext& context, bool sounding, bool brassGateOn);
  // What updateSettings() changed.
  void exportUpdate(VoiceLanes& lanes, int lane) const;
  void updateBeforeLaneStep(int pitchOffset, const VoiceContext& context, VoiceLanes& lanes,
                            int lane);
  void updateAfterLaneStep(const VoiceContext& context, VoiceLanes& lanes, int lane);

  const VoicePatch* patch_ = &kDefaultPatch;
  VCO vco1_;
  VCO vco2_;
  VCO vcoBrass_;
  VCO vcoStrings_;
  VCF vcf_;
  EG egSynthGate_;
  EG egBrassGate_;
  EG egVCF_;
  EG egVCA_;
  EG egStrings_;
  LowPass stringsFilter_;

  double velocity_ = 0.0;
  double keyFollow_ = 0.0;
  double keyTrackOffset_ = 0.0;
  double vcfEnvDepth_ = 0.0;
  bool synthOn_ = false, brassOn_ = false, stringsOn_ = false;
  double sampleRate_ = 0.0;
  double gainSynthe_ = 0.0, gainBrass_ = 0.0, gainStrings_ = 0.0;
  bool active_ = false;
  bool gate_ = false;
  bool sustainPedal_ = false;
  bool brassPending_ = false;
  int32_t pitch_ = 6144;
  int32_t note_ = 48;
  int32_t sequence_ = 0;
  int32_t dampCountdown_ = 0;
};
