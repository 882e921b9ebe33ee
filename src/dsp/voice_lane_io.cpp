// The voice's way into and out of a lane group (voice_lanes.h): each part's
// per-sample record copied to or from one lane.
#include "dsp/voice.h"

namespace {

using Lane = VoiceLanes::Lane;

// Pairs each field of a per-voice record with the lane array of the same field through
// dsp::forEachField, and writes the value at index lane. take() below does the reverse, filling a
// fresh record from one lane.
template <class Record, class LaneRecord>
void put(const Record& from, LaneRecord& to, int lane) {
  dsp::forEachField(from, to, [lane](const double& value, Lane& lanes) { lanes[lane] = value; });
}

template <class Record, class LaneRecord>
Record take(const LaneRecord& from, int lane) {
  Record to;
  dsp::forEachField(to, from, [lane](double& value, const Lane& lanes) { value = lanes[lane]; });
  return to;
}

// Phase is kept apart from pitch because only the phase changes every sample. Pitch, pulse offset
// and table offsets change only when updateSettings() runs.
void putPhase(const VCO& vco, VoiceLanes::Osc& o, int lane) {
  o.phase[lane] = static_cast<uint32_t>(vco.phase());
}

void putPitch(const VCO& vco, VoiceLanes::Osc& o, int lane) {
  o.inc[lane] = static_cast<uint32_t>(vco.phaseInc());
  o.pulseOffset[lane] = static_cast<uint32_t>(vco.pulseOffset());
  o.table16[lane] = vco.table16Offset();
  o.table8[lane] = vco.table8Offset();
  o.table4[lane] = vco.table4Offset();
}

// Only the phase comes back: the pitch fields are recomputed on the voice and flow one way.
void takePhase(VCO& vco, const VoiceLanes::Osc& o, int lane) {
  vco.setPhase(static_cast<int32_t>(o.phase[lane]));
}

void takeEnvelope(EG& eg, const EnvelopeState<Lane>& lanes, int lane) {
  eg.restore(take<EnvelopeState<double>>(lanes, lane));
}

} // namespace

// Copies after a control update only what updateSettings() may have changed, plus the active flag;
// it relies on everything else already being in the lane.
void Voice::exportUpdate(VoiceLanes& l, int lane) const {
  l.active[lane] = active_ ? 1.0 : 0.0;
  putPitch(vco1_, l.osc[VoiceLanes::kVco1], lane);
  putPitch(vco2_, l.osc[VoiceLanes::kVco2], lane);
  // What updateSettings() leaves alone needs no copy: the gain, tone filter
  // and oscillator of a section the note does not play, and a section's own
  // oscillator while its detune is off.
  if (synthOn_) l.gainSynthe[lane] = gainSynthe_;
  if (brassOn_) {
    l.gainBrass[lane] = gainBrass_;
    if (patch_->brassDetuneOn) putPitch(vcoBrass_, l.osc[VoiceLanes::kVcoBrass], lane);
  }
  if (stringsOn_) {
    l.gainStrings[lane] = gainStrings_;
    if (patch_->stringsDetuneOn) putPitch(vcoStrings_, l.osc[VoiceLanes::kVcoStrings], lane);
    put(stringsFilter_.coefficients(), l.toneCoefficients, lane);
  }
}

// Copies everything the lane renderer reads for this voice. freq2rad and resoScaler are single
// pointers for the whole group, so each call overwrites them.
void Voice::exportLane(VoiceLanes& l, int lane) const {
  l.active[lane] = active_ ? 1.0 : 0.0;
  l.gainSynthe[lane] = gainSynthe_;
  l.gainBrass[lane] = gainBrass_;
  l.gainStrings[lane] = gainStrings_;
  putPitch(vco1_, l.osc[VoiceLanes::kVco1], lane);
  putPitch(vco2_, l.osc[VoiceLanes::kVco2], lane);
  putPitch(vcoBrass_, l.osc[VoiceLanes::kVcoBrass], lane);
  putPitch(vcoStrings_, l.osc[VoiceLanes::kVcoStrings], lane);
  put(stringsFilter_.coefficients(), l.toneCoefficients, lane);
  l.synthOn[lane] = synthOn_ ? 1.0 : 0.0;
  l.brassOn[lane] = brassOn_ ? 1.0 : 0.0;
  l.stringsOn[lane] = stringsOn_ ? 1.0 : 0.0;
  l.vcfEnvDepth[lane] = vcfEnvDepth_;
  l.keyTrackOffset[lane] = keyTrackOffset_;

  put(egSynthGate_.steps(), l.env[VoiceLanes::kSynthGate], lane);
  put(egBrassGate_.steps(), l.env[VoiceLanes::kBrassGate], lane);
  put(egVCF_.steps(), l.env[VoiceLanes::kVcf], lane);
  put(egVCA_.steps(), l.env[VoiceLanes::kVca], lane);
  put(egStrings_.steps(), l.env[VoiceLanes::kStrings], lane);

  put(vcf_.glide(), l.vcfGlide, lane);

  putPhase(vco1_, l.osc[VoiceLanes::kVco1], lane);
  putPhase(vco2_, l.osc[VoiceLanes::kVco2], lane);
  putPhase(vcoBrass_, l.osc[VoiceLanes::kVcoBrass], lane);
  putPhase(vcoStrings_, l.osc[VoiceLanes::kVcoStrings], lane);
  put(vcf_.steps(), l.vcf, lane);
  put(stringsFilter_.steps(), l.tone, lane);
  l.freq2rad = vcf_.tables().freq2rad.data();
  l.resoScaler = vcf_.tables().resoScaler.data();
}

// Between runs the gate envelopes live in the lanes. So before closeGates() they are pulled into
// the voice, and the stopped state is written back. Stopping only the voice's own copies would be
// lost when the lanes step.
void Voice::updateBeforeLaneStep(int pitchOffset, const VoiceContext& context, VoiceLanes& l,
                                 int lane) {
  if (updateSettings(pitchOffset)) {
    takeEnvelope(egSynthGate_, l.env[VoiceLanes::kSynthGate], lane);
    takeEnvelope(egBrassGate_, l.env[VoiceLanes::kBrassGate], lane);
    closeGates(context);
    put(egSynthGate_.steps(), l.env[VoiceLanes::kSynthGate], lane);
    put(egBrassGate_.steps(), l.env[VoiceLanes::kBrassGate], lane);
  }
  // Runs on every call, so new pitch and gains reach the lanes even when no gate closes.
  exportUpdate(l, lane);
}

// Envelope on/off is read from the lanes, which have just stepped, not from the voice's copies.
void Voice::updateAfterLaneStep(const VoiceContext& context, VoiceLanes& l, int lane) {
  const auto on = [&l, lane](int envelope) {
    // Lane records hold the envelope state as a double, so EG::kOff is compared in that form.
    return l.env[envelope].state[lane] != static_cast<double>(EG::kOff);
  };
  settle(context, on(VoiceLanes::kVca) || on(VoiceLanes::kStrings), on(VoiceLanes::kBrassGate));
  l.active[lane] = active_ ? 1.0 : 0.0;
  // As update(): a silent filter need not finish its glide.
  if (!active_) l.vcfGlide.current[lane] = l.vcfGlide.target[lane];
}

// Lane n belongs to group[n], so group must hold kLanes voices in lane order. Settings are updated
// per voice, then one vector step moves the envelopes of the updating lanes, then settle() runs
// per voice. Lanes marked 0 keep their envelopes unchanged, and with no active voice nothing
// steps.
void Voice::updateInLanes(Voice* group, VoiceLanes& lanes, int pitchOffset,
                          const VoiceContext& context) {
  // Only the active voices update; the lanes of the others stand still.
  alignas(64) double updating[VoiceLanes::kLanes];
  bool any = false;
  for (int lane = 0; lane < VoiceLanes::kLanes; ++lane) {
    Voice& voice = group[lane];
    // Marked before updateBeforeLaneStep(), since only the later settle() may change active_. The
    // same lanes then settle in the second loop.
    updating[lane] = voice.active_ ? 1.0 : 0.0;
    if (!voice.active_) continue;
    voice.updateBeforeLaneStep(pitchOffset, context, lanes, lane);
    any = true;
  }
  if (!any) return;
  voice_lanes::stepEnvelopes(lanes, updating);
  for (int lane = 0; lane < VoiceLanes::kLanes; ++lane)
    if (updating[lane] != 0.0) group[lane].updateAfterLaneStep(context, lanes, lane);
}

// Envelopes and the VCF glide come back here, while importStates() takes the phases and filter
// states; importLane() takes both.
void Voice::importEnvelopes(const VoiceLanes& l, int lane) {
  takeEnvelope(egSynthGate_, l.env[VoiceLanes::kSynthGate], lane);
  takeEnvelope(egBrassGate_, l.env[VoiceLanes::kBrassGate], lane);
  takeEnvelope(egVCF_, l.env[VoiceLanes::kVcf], lane);
  takeEnvelope(egVCA_, l.env[VoiceLanes::kVca], lane);
  takeEnvelope(egStrings_, l.env[VoiceLanes::kStrings], lane);
  vcf_.restore(take<VcfGlide<double>>(l.vcfGlide, lane));
}

void Voice::importLane(const VoiceLanes& l, int lane) {
  importEnvelopes(l, lane);
  importStates(l, lane);
}

void Voice::importStates(const VoiceLanes& l, int lane) {
  takePhase(vco1_, l.osc[VoiceLanes::kVco1], lane);
  takePhase(vco2_, l.osc[VoiceLanes::kVco2], lane);
  takePhase(vcoBrass_, l.osc[VoiceLanes::kVcoBrass], lane);
  takePhase(vcoStrings_, l.osc[VoiceLanes::kVcoStrings], lane);
  vcf_.restore(take<VcfState<double>>(l.vcf, lane));
  stringsFilter_.restore(take<BiquadState<double>>(l.tone, lane));
}

// True only when all five envelopes are settled.
bool Voice::isSettled() const {
  return egSynthGate_.isSettled() && egBrassGate_.isSettled() && egVCF_.isSettled() &&
         egVCA_.isSettled() && egStrings_.isSettled();
}
