// The voice's way into and out of a lane group (voice_lanes.h).
#include "dsp/voice.h"
#include "dsp/saw_tables.h"

// The parts' side of the copy; each part lets it in as a friend.
struct VoiceLaneIO {
  // Distance in doubles from the start of the flat sawtooth data; the lanes store tables as
  // offsets rather than pointers.
  static int64_t tableOffset(const double* table) { return table - saw_tables::kData[0]; }

  static void exportPhase(const VCO& vco, VoiceLanes::Osc& o, int lane) {
    o.phase[lane] = vco.phase_;
  }

  // Everything update() derives from pitch, as opposed to the phase, which only next() advances.
  static void exportPitch(const VCO& vco, VoiceLanes::Osc& o, int lane) {
    o.inc[lane] = vco.phaseInc_;
    o.pulseOffset[lane] = vco.pulseOffset_;
    o.table16[lane] = tableOffset(vco.table16_);
    o.table8[lane] = tableOffset(vco.table8_);
    o.table4[lane] = tableOffset(vco.table4_);
  }

  static void importPhase(VCO& vco, const VoiceLanes::Osc& o, int lane) {
    vco.phase_ = static_cast<uint32_t>(o.phase[lane]);
  }

  static void exportEnv(const EG& eg, VoiceLanes::Env& e, int lane) {
    e.value[lane] = eg.value_;
    e.state[lane] = static_cast<double>(eg.state_);
    e.target[lane] = eg.target_;
    e.coefficient[lane] = eg.coefficient_;
    e.decayCoefficient[lane] = eg.decayCoefficient_;
    e.sustain[lane] = eg.sustain_;
  }

  // Takes back value, state, target and coefficient; the decay coefficient and sustain are not
  // copied back.
  static void importEnv(EG& eg, const VoiceLanes::Env& e, int lane) {
    eg.value_ = e.value[lane];
    // The state travels as a double in the lane and is cast back through int32_t to the enum.
    eg.state_ = static_cast<EG::State>(static_cast<int32_t>(e.state[lane]));
    eg.target_ = e.target[lane];
    eg.coefficient_ = e.coefficient[lane];
  }

  // The one-step test of EG::update(): off, or a decay level that the next
  // step leaves exactly where it is (and above 0, where it would switch off).
  static bool settled(const EG& eg) {
    // An off envelope counts as settled whatever its value.
    if (eg.state_ == EG::kOff) return true;
    // Attack, sustain, release and any state other than decay count as unsettled.
    if (eg.state_ != EG::kDecay) return false;
    // Example: value 0.5, target 0.5 → next = 0 × coefficient + 0.5 = 0.5, which is settled. A
    // decay at value 0 gives next 0, which fails the > 0 test.
    const double next = (eg.target_ - eg.value_) * eg.coefficient_ + eg.value_;
    return next == eg.value_ && next > 0.0;
  }

  static void exportGlide(const VCF& vcf, VoiceLanes& l, int lane) {
    l.cutoffCurrent[lane] = vcf.cutoffCurrent_;
    l.cutoffTarget[lane] = vcf.cutoffTarget_;
    l.glideStep[lane] = vcf.glideStep_;
  }

  static void importGlide(VCF& vcf, const VoiceLanes& l, int lane) {
    // Only the current cutoff comes back; target and step stay as the voice has them.
    vcf.cutoffCurrent_ = static_cast<int>(l.cutoffCurrent[lane]);
  }

  static void exportFilterState(const VCF& vcf, VoiceLanes& l, int lane) {
    l.cutoffCached[lane] = vcf.cutoffCached_;
    l.coefficientsStale[lane] = vcf.coefficientsStale_ ? 1.0 : 0.0;
    l.coefficientUpdates[lane] = static_cast<double>(vcf.coefficientUpdates_);
    l.resonance[lane] = vcf.resonance_;
    l.g4[lane] = vcf.g4_;
    l.g[lane] = vcf.g_;
    l.pole[lane] = vcf.pole_;
    l.feedback[lane] = vcf.feedback_;
    l.outputGain[lane] = vcf.outputGain_;
    l.norm[lane] = vcf.norm_;
    l.s1[lane] = vcf.s1_;
    l.s2[lane] = vcf.s2_;
    l.s3[lane] = vcf.s3_;
    l.s4[lane] = vcf.s4_;
    l.vcfDither[lane] = vcf.dither_;
    // The table pointers are one per group, not per lane, and each export overwrites them. All
    // voices exported into one group must therefore share a sample rate, or the last lane's tables
    // serve every lane.
    l.freq2rad = vcf.tables_->freq2rad.data();
    l.resoScaler = vcf.tables_->resoScaler.data();
  }

  static void importFilterState(VCF& vcf, const VoiceLanes& l, int lane) {
    vcf.cutoffCached_ = static_cast<int>(l.cutoffCached[lane]);
    // The stale flag travels as 1.0 or 0.0; any nonzero lane value reads back as stale.
    vcf.coefficientsStale_ = l.coefficientsStale[lane] != 0.0;
    // The update count travels as a double and is cast back to an integer count.
    vcf.coefficientUpdates_ = static_cast<std::uint64_t>(l.coefficientUpdates[lane]);
    vcf.g4_ = l.g4[lane];
    vcf.g_ = l.g[lane];
    vcf.pole_ = l.pole[lane];
    vcf.feedback_ = l.feedback[lane];
    vcf.outputGain_ = l.outputGain[lane];
    vcf.norm_ = l.norm[lane];
    vcf.s1_ = l.s1[lane];
    vcf.s2_ = l.s2[lane];
    vcf.s3_ = l.s3[lane];
    vcf.s4_ = l.s4[lane];
    vcf.dither_ = l.vcfDither[lane];
  }

  static void exportToneCoefficients(const Filter& tone, VoiceLanes& l, int lane) {
    l.lpA1[lane] = tone.a1_;
    l.lpA2[lane] = tone.a2_;
    l.lpB0[lane] = tone.b0_;
    l.lpB1[lane] = tone.b1_;
  }

  static void exportToneState(const Filter& tone, VoiceLanes& l, int lane) {
    l.lpX1[lane] = tone.x1_;
    l.lpX2[lane] = tone.x2_;
    l.lpY1[lane] = tone.y1_;
    l.lpY2[lane] = tone.y2_;
    l.lpDither[lane] = tone.dither_;
  }

  // Only the tone filter's history and dither come back; its coefficients are re-exported from the
  // voice each time.
  static void importToneState(Filter& tone, const VoiceLanes& l, int lane) {
    tone.x1_ = l.lpX1[lane];
    tone.x2_ = l.lpX2[lane];
    tone.y1_ = l.lpY1[lane];
    tone.y2_ = l.lpY2[lane];
    tone.dither_ = l.lpDither[lane];
  }
};

// Control holds what update() sets: activity, section flags, gains, envelope depth, key tracking,
// each oscillator's pitch-derived fields, envelopes, glide and tone coefficients.
void Voice::exportControl(VoiceLanes& l, int lane) const {
  l.active[lane] = active_ ? 1.0 : 0.0;
  l.synthOn[lane] = synthOn_ ? 1.0 : 0.0;
  l.brassOn[lane] = brassOn_ ? 1.0 : 0.0;
  l.stringsOn[lane] = stringsOn_ ? 1.0 : 0.0;
  l.gainSynthe[lane] = gainSynthe_;
  l.gainBrass[lane] = gainBrass_;
  l.gainStrings[lane] = gainStrings_;
  l.vcfEnvDepth[lane] = vcfEnvDepth_;
  l.keyTrackOffset[lane] = keyTrackOffset_;

  VoiceLaneIO::exportPitch(vco1_, l.osc[VoiceLanes::kVco1], lane);
  VoiceLaneIO::exportPitch(vco2_, l.osc[VoiceLanes::kVco2], lane);
  VoiceLaneIO::exportPitch(vcoBrass_, l.osc[VoiceLanes::kVcoBrass], lane);
  VoiceLaneIO::exportPitch(vcoStrings_, l.osc[VoiceLanes::kVcoStrings], lane);

  VoiceLaneIO::exportEnv(egSynthGate_, l.env[VoiceLanes::kSynthGate], lane);
  VoiceLaneIO::exportEnv(egBrassGate_, l.env[VoiceLanes::kBrassGate], lane);
  VoiceLaneIO::exportEnv(egVCF_, l.env[VoiceLanes::kVcf], lane);
  VoiceLaneIO::exportEnv(egVCA_, l.env[VoiceLanes::kVca], lane);
  VoiceLaneIO::exportEnv(egStrings_, l.env[VoiceLanes::kStrings], lane);

  VoiceLaneIO::exportGlide(vcf_, l, lane);
  VoiceLaneIO::exportToneCoefficients(stringsFilter_, l, lane);
}

// A full export is the control part plus the running states: phases, VCF states and tone-filter
// history.
void Voice::exportLane(VoiceLanes& l, int lane) const {
  exportControl(l, lane);
  VoiceLaneIO::exportPhase(vco1_, l.osc[VoiceLanes::kVco1], lane);
  VoiceLaneIO::exportPhase(vco2_, l.osc[VoiceLanes::kVco2], lane);
  VoiceLaneIO::exportPhase(vcoBrass_, l.osc[VoiceLanes::kVcoBrass], lane);
  VoiceLaneIO::exportPhase(vcoStrings_, l.osc[VoiceLanes::kVcoStrings], lane);
  VoiceLaneIO::exportFilterState(vcf_, l, lane);
  VoiceLaneIO::exportToneState(stringsFilter_, l, lane);
}

// The part of the way back that an update changes. Pairs with importStates, and importLane runs
// both.
void Voice::importEnvelopes(const VoiceLanes& l, int lane) {
  VoiceLaneIO::importEnv(egSynthGate_, l.env[VoiceLanes::kSynthGate], lane);
  VoiceLaneIO::importEnv(egBrassGate_, l.env[VoiceLanes::kBrassGate], lane);
  VoiceLaneIO::importEnv(egVCF_, l.env[VoiceLanes::kVcf], lane);
  VoiceLaneIO::importEnv(egVCA_, l.env[VoiceLanes::kVca], lane);
  VoiceLaneIO::importEnv(egStrings_, l.env[VoiceLanes::kStrings], lane);
  VoiceLaneIO::importGlide(vcf_, l, lane);
}

void Voice::importLane(const VoiceLanes& l, int lane) {
  importEnvelopes(l, lane);
  importStates(l, lane);
}

// Phases, VCF state and tone-filter history, which only the per-sample run changes.
void Voice::importStates(const VoiceLanes& l, int lane) {
  VoiceLaneIO::importPhase(vco1_, l.osc[VoiceLanes::kVco1], lane);
  VoiceLaneIO::importPhase(vco2_, l.osc[VoiceLanes::kVco2], lane);
  VoiceLaneIO::importPhase(vcoBrass_, l.osc[VoiceLanes::kVcoBrass], lane);
  VoiceLaneIO::importPhase(vcoStrings_, l.osc[VoiceLanes::kVcoStrings], lane);
  VoiceLaneIO::importFilterState(vcf_, l, lane);
  VoiceLaneIO::importToneState(stringsFilter_, l, lane);
}

bool Voice::isSettled() const {
  // Every one of the five envelopes must pass the one-step test; a single active envelope makes
  // the voice unsettled.
  return VoiceLaneIO::settled(egSynthGate_) && VoiceLaneIO::settled(egBrassGate_) &&
         VoiceLaneIO::settled(egVCF_) && VoiceLaneIO::settled(egVCA_) &&
         VoiceLaneIO::settled(egStrings_);
}
