// The lane renderer, compiled once per SIMD target (see voice_lanes.h). The
// envelopes and filters step with the scalar classes' own formulas
// (sample_steps-inl.h); the rest names the scalar code it mirrors, in the
// scalar order, so that every target and the scalar voice agree to the bit.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/voice_lanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "dsp/saw_tables.h"
#include "dsp/vco.h"
#include "dsp/voice_lanes.h"

#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace voice_lanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using DU = hn::RebindToUnsigned<D>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VU = hn::Vec<DU>;
using VI = hn::Vec<DI>;
using M = hn::Mask<D>;

constexpr int kL = VoiceLanes::kLanes;

// What sample_steps-inl.h needs of a target: its vectors and masks.
struct LaneOps {
  using V = hn::Vec<D>;
  using M = hn::Mask<D>;
  static HWY_INLINE V c(double x) { return hn::Set(D(), x); }
  static HWY_INLINE V select(M m, V a, V b) { return hn::IfThenElse(m, a, b); }
  static HWY_INLINE V zeroUnless(M m, V a) { return hn::IfThenElseZero(m, a); }
  static HWY_INLINE M both(M a, M b) { return hn::And(a, b); }
  static HWY_INLINE M either(M a, M b) { return hn::Or(a, b); }
  static HWY_INLINE bool any(M m) { return !hn::AllFalse(D(), m); }
  // x - x is 0 exactly where x is finite (NaN otherwise): two instructions
  // on every target.
  static HWY_INLINE M isFinite(V v) { return hn::Eq(hn::Sub(v, v), hn::Zero(D())); }
  static HWY_INLINE V abs(V v) { return hn::Abs(v); }
  static HWY_INLINE V neg(V v) { return hn::Neg(v); }
  static HWY_INLINE V min(V a, V b) { return hn::Min(a, b); }
  static HWY_INLINE V max(V a, V b) { return hn::Max(a, b); }
  static HWY_INLINE V gather(const double* table, V index) {
    return hn::GatherIndex(D(), table, hn::ConvertTo(DI(), index));
  }
};

// The envelope, VCF and biquad steps, compiled for this target.
#include "dsp/sample_steps-inl.h"

// A record's lanes o.. into registers, and back.
template <template <class> class Record>
HWY_INLINE Record<V> load(const Record<VoiceLanes::Lane>& from, size_t o) {
  Record<V> to;
  forEachField(to, from,
               [o](V& v, const VoiceLanes::Lane& lanes) { v = hn::Load(D(), lanes + o); });
  return to;
}

template <template <class> class Record>
HWY_INLINE void store(const Record<V>& from, Record<VoiceLanes::Lane>& to, size_t o) {
  forEachField(from, to,
               [o](const V& v, VoiceLanes::Lane& lanes) { hn::Store(v, D(), lanes + o); });
}

// One oscillator's per-sample reads (VCO::getSaw*, VCO::getPWM*).
struct OscLanes {
  VU phase, inc, pulseOffset;
  VI table16, table8, table4;

  void load(DU du, DI di, const VoiceLanes::Osc& o, size_t k) {
    phase = hn::Load(du, o.phase + k);
    inc = hn::Load(du, o.inc + k);
    pulseOffset = hn::Load(du, o.pulseOffset + k);
    table16 = hn::Load(di, o.table16 + k);
    table8 = hn::Load(di, o.table8 + k);
    table4 = hn::Load(di, o.table4 + k);
  }

  static VU wrap(DU du, VU p) { return hn::And(p, hn::Set(du, VCO::kPhaseMask)); }
  VU footagePhase(DU du, int footage) const {
    // footage 0: 16' (phase), 1: 8' (2 x phase), 2: 4' (4 x phase).
    if (footage == 0) return phase;
    if (footage == 1) return wrap(du, hn::ShiftLeft<1>(phase));
    return wrap(du, hn::ShiftLeft<2>(phase));
  }
  VI table(int footage) const { return footage == 0 ? table16 : footage == 1 ? table8 : table4; }

  static V read(D d, DI di, VI table, VU p) {
    const VI index = hn::Add(table, hn::BitCast(di, hn::ShiftRight<VCO::kIndexShift>(p)));
    return hn::GatherIndex(d, saw_tables::kData[0], index);
  }
  V saw(D d, DU du, DI di, int footage) const {
    return read(d, di, table(footage), footagePhase(du, footage));
  }
  V pulse(D d, DU du, DI di, int footage) const {
    const VU p = footagePhase(du, footage);
    return hn::Sub(read(d, di, table(footage), p),
                   read(d, di, table(footage), wrap(du, hn::Add(p, pulseOffset))));
  }
  // VCO::next() where the mask is set.
  void next(DU du, hn::Mask<DU> advance) {
    phase = hn::IfThenElse(advance, wrap(du, hn::Add(phase, inc)), phase);
  }
};

HWY_INLINE void put(D d, V v, double* out, bool accumulate) {
  if (accumulate) v = hn::Add(hn::LoadU(d, out), v);
  hn::StoreU(v, d, out);
}

// Sums the footages that are on, starting from 0 as the scalar voice does.
HWY_INLINE V footageSum(D d, DU du, DI di, const OscLanes& osc, bool f16, bool f8, bool f4) {
  V source = hn::Zero(d);
  if (f16) source = hn::Add(source, osc.saw(d, du, di, 0));
  if (f8) source = hn::Add(source, osc.saw(d, du, di, 1));
  if (f4) source = hn::Add(source, osc.saw(d, du, di, 2));
  return source;
}

// Where a section sounds: a mask per lane, or EveryLane when every lane of
// the vector plays it (or none does, and its work is skipped).
HWY_INLINE V onlyWhere(M m, V v) {
  return hn::IfThenElseZero(m, v);
}
HWY_INLINE V onlyWhere(EveryLane, V v) {
  return v;
}
HWY_INLINE void advance(DU du, OscLanes& osc, hn::Mask<DU> m) {
  osc.next(du, m);
}
HWY_INLINE void advance(DU du, OscLanes& osc, EveryLane) {
  osc.phase = OscLanes::wrap(du, hn::Add(osc.phase, osc.inc));
}

// The lanes' state of one vector for a run.
struct VectorState {
  EnvelopeState<V> env[VoiceLanes::kEnvelopes];
  bool moving[VoiceLanes::kEnvelopes];
  OscLanes vco1, vco2, vcoBrass, vcoStrings;
  VcfGlide<V> vcfGlide;
  VcfState<V> vcf;
  BiquadCoefficients<V> toneCoefficients;
  BiquadState<V> tone;
  V gainSynthe, gainBrass, gainStrings, envDepth, keyTrack;

  void loadEnvelopes(const VoiceLanes& lanes, size_t o) {
    // A run cannot unsettle an envelope: a settled one is not stepped.
    for (int k = 0; k < VoiceLanes::kEnvelopes; ++k) {
      env[k] = load(lanes.env[k], o);
      moving[k] = !hn::AllTrue(D(), envelopeSettled<LaneOps>(env[k]));
    }
  }
  void loadRest(const VoiceLanes& lanes, size_t o) {
    const DU du;
    const DI di;
    vco1.load(du, di, lanes.osc[VoiceLanes::kVco1], o);
    vco2.load(du, di, lanes.osc[VoiceLanes::kVco2], o);
    vcoBrass.load(du, di, lanes.osc[VoiceLanes::kVcoBrass], o);
    vcoStrings.load(du, di, lanes.osc[VoiceLanes::kVcoStrings], o);
    vcfGlide = load(lanes.vcfGlide, o);
    vcf = load(lanes.vcf, o);
    toneCoefficients = load(lanes.toneCoefficients, o);
    tone = load(lanes.tone, o);
    gainSynthe = hn::Load(D(), lanes.gainSynthe + o);
    gainBrass = hn::Load(D(), lanes.gainBrass + o);
    gainStrings = hn::Load(D(), lanes.gainStrings + o);
    envDepth = hn::Load(D(), lanes.vcfEnvDepth + o);
    keyTrack = hn::Load(D(), lanes.keyTrackOffset + o);
  }
  void storeEnvelopes(VoiceLanes& lanes, size_t o) const {
    for (int k = 0; k < VoiceLanes::kEnvelopes; ++k) store(env[k], lanes.env[k], o);
  }
  void storeRest(VoiceLanes& lanes, size_t o) const {
    const DU du;
    hn::Store(vco1.phase, du, lanes.osc[VoiceLanes::kVco1].phase + o);
    hn::Store(vco2.phase, du, lanes.osc[VoiceLanes::kVco2].phase + o);
    hn::Store(vcoBrass.phase, du, lanes.osc[VoiceLanes::kVcoBrass].phase + o);
    hn::Store(vcoStrings.phase, du, lanes.osc[VoiceLanes::kVcoStrings].phase + o);
    store(vcfGlide, lanes.vcfGlide, o);
    store(vcf, lanes.vcf, o);
    store(tone, lanes.tone, o);
  }
  void stepEnvelopes() {
    for (int k = 0; k < VoiceLanes::kEnvelopes; ++k)
      if (moving[k]) envelopeStep<LaneOps>(env[k]);
  }
};

// What a vector's lanes play.
struct VectorMasks {
  M active, synth, brass, strings;
};

// What the whole run needs: the patch's switches and which sections and
// footages of the first oscillator any lane reads.
struct RunPlan {
  const LaneRun& run;
  int synthFootage = 0, vco2Footage = 0;
  bool synth = false, brass = false, strings = false;
  bool footage[3] = {};

  explicit RunPlan(const LaneRun& r) : run(r) {
    synthFootage = r.octave == 2 ? 2 : r.octave == 1 ? 1 : 0;
    vco2Footage = r.vco2Octave == 3 ? 2 : r.vco2Octave == 2 ? 1 : 0;
  }
  void decideFootages() {
    const bool brassFootage[3] = {run.brass16, run.brass8, false};
    const bool stringsFootage[3] = {run.strings16, run.strings8, run.strings4};
    for (int f = 0; f < 3; ++f)
      footage[f] = (synth && run.wave == 0 && synthFootage == f) ||
                   (brass && !run.brassDetuneOn && brassFootage[f]) ||
                   (strings && !run.stringsDetuneOn && stringsFootage[f]);
  }
};

// One sample of one vector (Voice::updateEGs() and Voice::render()), its
// outputs at out[0]. Active, Synth, Brass and Strings are each the vector's
// mask or EveryLane.
template <class Active, class Synth, class Brass, class Strings>
HWY_INLINE void sampleStep(VectorState& st, const VoiceLanes& lanes, const RunPlan& plan,
                           Active active, Synth synth, Brass brass, Strings strings,
                           bool stepEnvelopes, double* syntheOut, double* brassOut,
                           double* stringsOut, bool accumulate) {
  const D d;
  const DU du;
  const DI di;
  const V zero = hn::Zero(d);
  const LaneRun& run = plan.run;
  const auto toU = [du](auto m) {
    if constexpr (std::is_same_v<decltype(m), EveryLane>)
      return m;
    else
      return hn::RebindMask(du, m);
  };

  if (stepEnvelopes) st.stepEnvelopes();

  // Only the footages some section reads.
  V footage[3] = {zero, zero, zero};
  for (int f = 0; f < 3; ++f)
    if (plan.footage[f]) footage[f] = st.vco1.saw(d, du, di, f);

  V synthe = zero;
  if (plan.synth) {
    V source =
        run.wave != 0 ? st.vco1.pulse(d, du, di, plan.synthFootage) : footage[plan.synthFootage];
    if (run.vco2Octave != 0) {
      source = hn::Add(source, st.vco2.saw(d, du, di, plan.vco2Footage));
      advance(du, st.vco2, toU(synth));
    }
    const V modulation =
        hn::Floor(hn::Add(hn::Mul(st.envDepth, st.env[VoiceLanes::kVcf].value), st.keyTrack));
    const V y = vcfStep<LaneOps>(st.vcfGlide, st.vcf, synth, source, modulation, lanes.freq2rad,
                                 lanes.resoScaler);
    const V gate = run.autoDamp ? st.env[VoiceLanes::kSynthGate].value : hn::Set(d, 1.0);
    synthe = onlyWhere(
        synth, hn::Mul(hn::Mul(hn::Mul(y, st.gainSynthe), gate), st.env[VoiceLanes::kVca].value));
  }

  V brassV = zero;
  if (plan.brass) {
    V source;
    if (run.brassDetuneOn) {
      source = footageSum(d, du, di, st.vcoBrass, run.brass16, run.brass8, false);
      advance(du, st.vcoBrass, toU(brass));
    } else {
      source = zero;
      if (run.brass16) source = hn::Add(source, footage[0]);
      if (run.brass8) source = hn::Add(source, footage[1]);
    }
    brassV = onlyWhere(
        brass, hn::Mul(hn::Mul(st.gainBrass, st.env[VoiceLanes::kBrassGate].value), source));
  }

  V stringsV = zero;
  if (plan.strings) {
    V source;
    if (run.stringsDetuneOn) {
      source = footageSum(d, du, di, st.vcoStrings, run.strings16, run.strings8, run.strings4);
      advance(du, st.vcoStrings, toU(strings));
    } else {
      source = zero;
      if (run.strings16) source = hn::Add(source, footage[0]);
      if (run.strings8) source = hn::Add(source, footage[1]);
      if (run.strings4) source = hn::Add(source, footage[2]);
    }
    const V in = hn::Mul(hn::Mul(source, st.gainStrings), st.env[VoiceLanes::kStrings].value);
    stringsV = onlyWhere(strings, biquadStep<LaneOps>(st.toneCoefficients, st.tone, strings, in));
  }

  advance(du, st.vco1, toU(active));

  put(d, synthe, syntheOut, accumulate);
  put(d, brassV, brassOut, accumulate);
  put(d, stringsV, stringsOut, accumulate);
}

// The group's vectors go through the run side by side, sample by sample: a
// voice's filters are a chain of dependent operations, and the vectors'
// independent chains overlap in the processor where one vector alone would
// wait for each result.
constexpr size_t kN = hn::MaxLanes(D());
constexpr size_t kVectors = kL / kN;
static_assert(kL % kN == 0, "a group is whole vectors");

HWY_INLINE size_t at(int sample, size_t vector) {
  return static_cast<size_t>(sample) * kL + vector * kN;
}

template <bool kEveryLane>
HWY_INLINE void renderSamples(VectorState* st, const VectorMasks* masks, const VoiceLanes& lanes,
                              const RunPlan& plan, double* syntheOut, double* brassOut,
                              double* stringsOut, bool accumulate) {
  for (int i = 0; i < plan.run.samples; ++i) {
    const bool stepEnvelopes = i > 0 || plan.run.stepFirst;
    for (size_t k = 0; k < kVectors; ++k) {
      double* synthe = syntheOut + at(i, k);
      double* brass = brassOut + at(i, k);
      double* strings = stringsOut + at(i, k);
      if constexpr (kEveryLane)
        sampleStep(st[k], lanes, plan, EveryLane{}, EveryLane{}, EveryLane{}, EveryLane{},
                   stepEnvelopes, synthe, brass, strings, accumulate);
      else
        sampleStep(st[k], lanes, plan, masks[k].active, masks[k].synth, masks[k].brass,
                   masks[k].strings, stepEnvelopes, synthe, brass, strings, accumulate);
    }
  }
}

void RenderLanes(VoiceLanes& lanes, const LaneRun& run, double* syntheOut, double* brassOut,
                 double* stringsOut, bool accumulate) {
  const D d;
  const V zero = hn::Zero(d);
  VectorState st[kVectors];
  VectorMasks masks[kVectors];
  bool anyActive = false, allActive = true;
  RunPlan plan(run);
  for (size_t k = 0; k < kVectors; ++k) {
    const size_t o = k * kN;
    VectorMasks& m = masks[k];
    m.active = hn::Ne(hn::Load(d, lanes.active + o), zero);
    m.synth = hn::And(m.active, hn::Ne(hn::Load(d, lanes.synthOn + o), zero));
    m.brass = hn::And(m.active, hn::Ne(hn::Load(d, lanes.brassOn + o), zero));
    m.strings = hn::And(m.active, hn::Ne(hn::Load(d, lanes.stringsOn + o), zero));
    anyActive = anyActive || !hn::AllFalse(d, m.active);
    allActive = allActive && hn::AllTrue(d, m.active);
    plan.synth = plan.synth || !hn::AllFalse(d, m.synth);
    plan.brass = plan.brass || !hn::AllFalse(d, m.brass);
    plan.strings = plan.strings || !hn::AllFalse(d, m.strings);
    st[k].loadEnvelopes(lanes, o);
  }
  if (!anyActive) {
    // Every lane silent: only the envelopes move.
    for (int i = 0; i < run.samples; ++i)
      for (size_t k = 0; k < kVectors; ++k) {
        if (i > 0 || run.stepFirst) st[k].stepEnvelopes();
        for (double* out : {syntheOut, brassOut, stringsOut})
          put(d, zero, out + at(i, k), accumulate);
      }
    for (size_t k = 0; k < kVectors; ++k) st[k].storeEnvelopes(lanes, k * kN);
    return;
  }

  plan.decideFootages();
  for (size_t k = 0; k < kVectors; ++k) st[k].loadRest(lanes, k * kN);

  // Every lane playing and each section heard in all lanes or in none: no
  // lane's state needs keeping, and the masks drop out.
  const auto uniform = [&](M VectorMasks::*section, bool any) {
    for (const VectorMasks& m : masks)
      if (any ? !hn::AllTrue(d, m.*section) : !hn::AllFalse(d, m.*section)) return false;
    return true;
  };
  const bool everyLane = allActive && uniform(&VectorMasks::synth, plan.synth) &&
                         uniform(&VectorMasks::brass, plan.brass) &&
                         uniform(&VectorMasks::strings, plan.strings);
  if (everyLane)
    renderSamples<true>(st, masks, lanes, plan, syntheOut, brassOut, stringsOut, accumulate);
  else
    renderSamples<false>(st, masks, lanes, plan, syntheOut, brassOut, stringsOut, accumulate);

  for (size_t k = 0; k < kVectors; ++k) {
    st[k].storeEnvelopes(lanes, k * kN);
    st[k].storeRest(lanes, k * kN);
  }
}

int64_t Target() {
  return HWY_TARGET;
}

} // namespace HWY_NAMESPACE
} // namespace voice_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace voice_lanes {

HWY_EXPORT(RenderLanes);
HWY_EXPORT(Target);

void render(VoiceLanes& lanes, const LaneRun& run, double* synthe, double* brass, double* strings,
            bool accumulate) {
  HWY_DYNAMIC_DISPATCH(RenderLanes)(lanes, run, synthe, brass, strings, accumulate);
}

int64_t currentTarget() {
  return HWY_DYNAMIC_DISPATCH(Target)();
}

const char* targetName(int64_t target) {
  return hwy::TargetName(target);
}

} // namespace voice_lanes
#endif
