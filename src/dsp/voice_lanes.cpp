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

  OscLanes(DU du, DI di, const VoiceLanes::Osc& o, size_t k)
      : phase(hn::Load(du, o.phase + k)), inc(hn::Load(du, o.inc + k)),
        pulseOffset(hn::Load(du, o.pulseOffset + k)), table16(hn::Load(di, o.table16 + k)),
        table8(hn::Load(di, o.table8 + k)), table4(hn::Load(di, o.table4 + k)) {}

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
  // A footage chosen for the run: its table and its shift of the phase (the
  // phase is kept wrapped, so a shift of 0 leaves it as it is).
  V sawAt(D d, DU du, DI di, VI footageTable, int footage) const {
    return read(d, di, footageTable, wrap(du, hn::ShiftLeftSame(phase, footage)));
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
// the vector plays it alike (and the masks drop out).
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
HWY_INLINE hn::Mask<DU> unsignedMask(M m) {
  return hn::RebindMask(DU(), m);
}
HWY_INLINE EveryLane unsignedMask(EveryLane m) {
  return m;
}

// How a loop shape holds a switch: compiled out, compiled in, or tested on
// the run's value.
enum class Held { off, on, perRun };

HWY_INLINE bool holds(Held held, bool perRun) {
  return held == Held::perRun ? perRun : held == Held::on;
}

// A loop shape: the switches it compiles in or out, the rest taken from the
// run. The compiler drops the paths a shape rules out, and with them their
// tests and the registers their state would take.
template <Held kPulse, Held kDetune, Held kGlide, Held kSections = Held::perRun,
          Held kVco2 = Held::perRun, Held kAutoDamp = Held::perRun>
struct Shape {
  LaneSwitches run;
  bool pulse() const { return holds(kPulse, run.pulse); }
  bool brassDetune() const { return holds(kDetune, run.brassDetune); }
  bool stringsDetune() const { return holds(kDetune, run.stringsDetune); }
  bool glide() const { return holds(kGlide, run.glide); }
  bool synth() const { return holds(kSections, run.synth); }
  bool brass() const { return holds(kSections, run.brass); }
  bool strings() const { return holds(kSections, run.strings); }
  bool vco2() const { return holds(kVco2, run.vco2); }
  bool autoDamp() const { return holds(kAutoDamp, run.autoDamp); }
  // With every section played, the three footages are read on every sample
  // and each section takes its own by a mask: no tests in the loop, and
  // their values stay in registers. Not on AVX-512: its 32 registers hold
  // them anyway, and there the extra operations were measured slower.
  static constexpr bool kFootagesByMask = kSections == Held::on && HWY_TARGET >= HWY_AVX2;
};

// All bits where a switch is on, none where off: an And with it keeps a
// value or makes it +0.
HWY_INLINE V bitsWhere(bool on) {
  return hn::BitCast(D(), hn::Set(DU(), on ? ~uint64_t{0} : 0));
}

// One vector of lanes through a run, in the loop shape S: the state loaded
// once into locals, the samples, the state stored once. A function of its
// own for each shape, so that each gets the registers to itself, with every
// step inlined (the filter's state would otherwise live in memory).
template <class S, class ActiveR, class SynthR, class BrassR, class StringsR>
HWY_NOINLINE HWY_FLATTEN void RenderVector(VoiceLanes& lanes, size_t o, const S s, int samples,
                                           bool stepFirst, ActiveR activeR, SynthR synthR,
                                           BrassR brassR, StringsR stringsR, double* syntheOut,
                                           double* brassOut, double* stringsOut, bool accumulate) {
  const D d;
  const DU du;
  const DI di;
  const V zero = hn::Zero(d);
  const LaneSwitches& run = s.run;

  EnvelopeState<V> env[VoiceLanes::kEnvelopes];
  // A run cannot unsettle an envelope: a settled one is not stepped.
  bool moving[VoiceLanes::kEnvelopes];
  for (int k = 0; k < VoiceLanes::kEnvelopes; ++k) {
    env[k] = load(lanes.env[k], o);
    moving[k] = !hn::AllTrue(d, envelopeSettled<LaneOps>(env[k]));
  }
  OscLanes vco1(du, di, lanes.osc[VoiceLanes::kVco1], o);
  OscLanes vco2(du, di, lanes.osc[VoiceLanes::kVco2], o);
  OscLanes vcoBrass(du, di, lanes.osc[VoiceLanes::kVcoBrass], o);
  OscLanes vcoStrings(du, di, lanes.osc[VoiceLanes::kVcoStrings], o);
  VcfGlide<V> vcfGlide = load(lanes.vcfGlide, o);
  VcfState<V> vcf = load(lanes.vcf, o);
  const BiquadCoefficients<V> toneCoefficients = load(lanes.toneCoefficients, o);
  BiquadState<V> tone = load(lanes.tone, o);
  const V gainSynthe = hn::Load(d, lanes.gainSynthe + o);
  const V gainBrass = hn::Load(d, lanes.gainBrass + o);
  const V gainStrings = hn::Load(d, lanes.gainStrings + o);
  const V envDepth = hn::Load(d, lanes.vcfEnvDepth + o);
  const V keyTrack = hn::Load(d, lanes.keyTrackOffset + o);
  const VI vco2Table = vco2.table(run.vco2Footage);
  // The masks of the footages each section takes (see kFootagesByMask).
  // An added +0 changes no sum that starts from +0, and exactly one
  // footage is the Synthe's.
  V synthTakes[3], brassTakes[3], stringsTakes[3];
  for (int f = 0; f < 3; ++f) {
    synthTakes[f] = bitsWhere(run.synthFootage == f);
    brassTakes[f] = bitsWhere(run.brassFootage[f]);
    stringsTakes[f] = bitsWhere(run.stringsFootage[f]);
  }

  for (int i = 0; i < samples; ++i) {
    // Voice::updateEGs().
    if (i > 0 || stepFirst)
      for (int k = 0; k < VoiceLanes::kEnvelopes; ++k)
        if (moving[k]) envelopeStep<LaneOps>(env[k]);

    // Voice::render().
    const V s16 = S::kFootagesByMask || run.read[0] ? vco1.saw(d, du, di, 0) : zero;
    const V s8 = S::kFootagesByMask || run.read[1] ? vco1.saw(d, du, di, 1) : zero;
    const V s4 = S::kFootagesByMask || run.read[2] ? vco1.saw(d, du, di, 2) : zero;
    const auto taken = [&](const V* takes) {
      return hn::Add(hn::Add(hn::Add(zero, hn::And(s16, takes[0])), hn::And(s8, takes[1])),
                     hn::And(s4, takes[2]));
    };

    V synthe = zero;
    if (s.synth()) {
      V source = s.pulse() ? vco1.pulse(d, du, di, run.synthFootage)
                 : S::kFootagesByMask
                     ? hn::Or(hn::Or(hn::And(s16, synthTakes[0]), hn::And(s8, synthTakes[1])),
                              hn::And(s4, synthTakes[2]))
                 : run.synthFootage == 0 ? s16
                 : run.synthFootage == 1 ? s8
                                         : s4;
      if (s.vco2()) {
        source = hn::Add(source, vco2.sawAt(d, du, di, vco2Table, run.vco2Footage));
        advance(du, vco2, unsignedMask(synthR));
      }
      const V modulation =
          hn::Floor(hn::Add(hn::Mul(envDepth, env[VoiceLanes::kVcf].value), keyTrack));
      const V y = s.glide()
                      ? vcfStep<LaneOps>(vcfGlide, vcf, synthR, source, modulation, lanes.freq2rad,
                                         lanes.resoScaler)
                      : vcfStep<LaneOps, SynthR, false>(vcfGlide, vcf, synthR, source, modulation,
                                                        lanes.freq2rad, lanes.resoScaler);
      // Without auto-damp the gate is 1, and a product with 1 is the other
      // factor, bit for bit.
      V gated = hn::Mul(y, gainSynthe);
      if (s.autoDamp()) gated = hn::Mul(gated, env[VoiceLanes::kSynthGate].value);
      synthe = onlyWhere(synthR, hn::Mul(gated, env[VoiceLanes::kVca].value));
    }

    // A section's source: its own detuned oscillator's footages, or the
    // first oscillator's that it takes.
    const auto sectionSource = [&](bool detuned, OscLanes& own, const bool* footage, const V* takes,
                                   auto where) {
      if (detuned) {
        const V sum = footageSum(d, du, di, own, footage[0], footage[1], footage[2]);
        advance(du, own, unsignedMask(where));
        return sum;
      }
      if (S::kFootagesByMask) return taken(takes);
      V source = zero;
      if (footage[0]) source = hn::Add(source, s16);
      if (footage[1]) source = hn::Add(source, s8);
      if (footage[2]) source = hn::Add(source, s4);
      return source;
    };

    V brassV = zero;
    if (s.brass()) {
      const V source =
          sectionSource(s.brassDetune(), vcoBrass, run.brassFootage, brassTakes, brassR);
      brassV =
          onlyWhere(brassR, hn::Mul(hn::Mul(gainBrass, env[VoiceLanes::kBrassGate].value), source));
    }

    V stringsV = zero;
    if (s.strings()) {
      const V source =
          sectionSource(s.stringsDetune(), vcoStrings, run.stringsFootage, stringsTakes, stringsR);
      const V in = hn::Mul(hn::Mul(source, gainStrings), env[VoiceLanes::kStrings].value);
      // The tone filter's states only ever hold what its step stored (a
      // sanitised input, an output zeroed unless finite), here and in the
      // scalar voice it comes from: finite, so their check can go.
      stringsV = onlyWhere(
          stringsR, biquadStep<LaneOps, StringsR, true>(toneCoefficients, tone, stringsR, in));
    }

    advance(du, vco1, unsignedMask(activeR));

    const size_t at = static_cast<size_t>(i) * kL + o;
    put(d, synthe, syntheOut + at, accumulate);
    put(d, brassV, brassOut + at, accumulate);
    put(d, stringsV, stringsOut + at, accumulate);
  }

  for (int k = 0; k < VoiceLanes::kEnvelopes; ++k) store(env[k], lanes.env[k], o);
  hn::Store(vco1.phase, du, lanes.osc[VoiceLanes::kVco1].phase + o);
  hn::Store(vco2.phase, du, lanes.osc[VoiceLanes::kVco2].phase + o);
  hn::Store(vcoBrass.phase, du, lanes.osc[VoiceLanes::kVcoBrass].phase + o);
  hn::Store(vcoStrings.phase, du, lanes.osc[VoiceLanes::kVcoStrings].phase + o);
  store(vcfGlide, lanes.vcfGlide, o);
  store(vcf, lanes.vcf, o);
  store(tone, lanes.tone, o);
}

// Runs a vector in the loop shape its switches call for.
template <class... Where>
HWY_INLINE void renderInShape(const LaneSwitches& sw, VoiceLanes& lanes, size_t o,
                              const LaneRun& run, double* syntheOut, double* brassOut,
                              double* stringsOut, bool accumulate, Where... where) {
  const auto go = [&](auto shape) {
    shape.run = sw;
    RenderVector(lanes, o, shape, run.samples, run.stepFirst, where..., syntheOut, brassOut,
                 stringsOut, accumulate);
  };
#if HWY_TARGET >= HWY_SSSE3
  // Processors without SSE4 (older than 2008) run the general shape alone:
  // the others would add their code on every such target for few machines.
  go(Shape<Held::perRun, Held::perRun, Held::perRun>{});
#else
  constexpr Held off = Held::off, on = Held::on, perRun = Held::perRun;
  switch (loopShape(sw)) {
  case LoopShape::sawEnsemble:
    return go(Shape<off, off, off, on, on>{});
  case LoopShape::saw:
    return go(Shape<off, off, off>{});
  case LoopShape::pulse:
    return go(Shape<on, off, off>{});
  case LoopShape::detunedSaw:
    return go(Shape<off, perRun, off>{});
  case LoopShape::detunedPulse:
    return go(Shape<on, perRun, off>{});
  default:
    return go(Shape<perRun, perRun, perRun>{});
  }
#endif
}

void RenderLanes(VoiceLanes& lanes, const LaneRun& run, double* syntheOut, double* brassOut,
                 double* stringsOut, bool accumulate) {
  const D d;
  const size_t N = hn::Lanes(d);
  const V zero = hn::Zero(d);

  for (size_t o = 0; o < static_cast<size_t>(kL); o += N) {
    const LaneSwitches sw = switchesOf(lanes, run, static_cast<int>(o), static_cast<int>(N));
    if (!sw.active) {
      // Every lane silent: only the envelopes move.
      EnvelopeState<V> env[VoiceLanes::kEnvelopes];
      bool moving[VoiceLanes::kEnvelopes];
      for (int k = 0; k < VoiceLanes::kEnvelopes; ++k) {
        env[k] = load(lanes.env[k], o);
        moving[k] = !hn::AllTrue(d, envelopeSettled<LaneOps>(env[k]));
      }
      for (int i = 0; i < run.samples; ++i) {
        if (i > 0 || run.stepFirst)
          for (int k = 0; k < VoiceLanes::kEnvelopes; ++k)
            if (moving[k]) envelopeStep<LaneOps>(env[k]);
        for (double* out : {syntheOut, brassOut, stringsOut})
          put(d, zero, out + static_cast<size_t>(i) * kL + o, accumulate);
      }
      for (int k = 0; k < VoiceLanes::kEnvelopes; ++k) store(env[k], lanes.env[k], o);
      continue;
    }

    // Where every lane plays and each section is heard in all lanes or in
    // none, the masks and the selects that keep silent lanes' state drop
    // out.
    if (sw.everyLane) {
      renderInShape(sw, lanes, o, run, syntheOut, brassOut, stringsOut, accumulate, EveryLane{},
                    EveryLane{}, EveryLane{}, EveryLane{});
      continue;
    }
    const M active = hn::Ne(hn::Load(d, lanes.active + o), zero);
    const M synth = hn::And(active, hn::Ne(hn::Load(d, lanes.synthOn + o), zero));
    const M brass = hn::And(active, hn::Ne(hn::Load(d, lanes.brassOn + o), zero));
    const M strings = hn::And(active, hn::Ne(hn::Load(d, lanes.stringsOn + o), zero));
    renderInShape(sw, lanes, o, run, syntheOut, brassOut, stringsOut, accumulate, active, synth,
                  brass, strings);
  }
}

void StepEnvelopes(VoiceLanes& lanes, const double* where) {
  const D d;
  for (size_t o = 0; o < static_cast<size_t>(kL); o += hn::Lanes(d)) {
    const M m = hn::Ne(hn::LoadU(d, where + o), hn::Zero(d));
    if (hn::AllFalse(d, m)) continue;
    const bool everyLane = hn::AllTrue(d, m);
    for (auto& lanesOfOne : lanes.env) {
      EnvelopeState<V> e = load(lanesOfOne, o);
      // A step would change nothing (and a level held at the top of its
      // decay would take the slow way there).
      if (hn::AllTrue(d, envelopeSettled<LaneOps>(e))) continue;
      EnvelopeState<V> stepped = e;
      envelopeStep<LaneOps>(stepped);
      if (everyLane) {
        store(stepped, lanesOfOne, o);
        continue;
      }
      forEachField(stepped, e,
                   [m](const V& next, V& kept) { kept = hn::IfThenElse(m, next, kept); });
      store(e, lanesOfOne, o);
    }
  }
}

int64_t Target() {
  return HWY_TARGET;
}

int Lanes() {
  return static_cast<int>(hn::Lanes(D()));
}

} // namespace HWY_NAMESPACE
} // namespace voice_lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace voice_lanes {

HWY_EXPORT(RenderLanes);
HWY_EXPORT(StepEnvelopes);
HWY_EXPORT(Target);
HWY_EXPORT(Lanes);

LaneSwitches switchesOf(const VoiceLanes& lanes, const LaneRun& run, int first, int count) {
  LaneSwitches sw;
  bool allActive = true, allSynth = true, allBrass = true, allStrings = true;
  for (int lane = first; lane < first + count; ++lane) {
    const bool active = lanes.active[lane] != 0.0;
    const bool synth = active && lanes.synthOn[lane] != 0.0;
    const bool brass = active && lanes.brassOn[lane] != 0.0;
    const bool strings = active && lanes.stringsOn[lane] != 0.0;
    sw.active = sw.active || active;
    sw.synth = sw.synth || synth;
    sw.brass = sw.brass || brass;
    sw.strings = sw.strings || strings;
    allActive = allActive && active;
    allSynth = allSynth && synth;
    allBrass = allBrass && brass;
    allStrings = allStrings && strings;
    // A glide only moves towards a target set between runs.
    sw.glide = sw.glide || lanes.vcfGlide.current[lane] != lanes.vcfGlide.target[lane];
  }
  sw.everyLane = allActive && (allSynth || !sw.synth) && (allBrass || !sw.brass) &&
                 (allStrings || !sw.strings);
  sw.pulse = sw.synth && run.wave != 0;
  sw.vco2 = run.vco2Octave != 0;
  sw.autoDamp = run.autoDamp;
  sw.brassDetune = sw.brass && run.brassDetuneOn;
  sw.stringsDetune = sw.strings && run.stringsDetuneOn;
  sw.synthFootage = run.octave == 2 ? 2 : run.octave == 1 ? 1 : 0;
  sw.vco2Footage = run.vco2Octave == 3 ? 2 : run.vco2Octave == 2 ? 1 : 0;
  const bool brassFootage[3] = {run.brass16, run.brass8, false};
  const bool stringsFootage[3] = {run.strings16, run.strings8, run.strings4};
  for (int f = 0; f < 3; ++f) {
    sw.brassFootage[f] = brassFootage[f];
    sw.stringsFootage[f] = stringsFootage[f];
    sw.read[f] = (sw.synth && !sw.pulse && sw.synthFootage == f) ||
                 (sw.brass && !sw.brassDetune && brassFootage[f]) ||
                 (sw.strings && !sw.stringsDetune && stringsFootage[f]);
  }
  return sw;
}

LoopShape loopShape(const LaneSwitches& sw) {
  if (sw.glide) return LoopShape::general;
  if (sw.brassDetune || sw.stringsDetune)
    return sw.pulse ? LoopShape::detunedPulse : LoopShape::detunedSaw;
  if (sw.pulse) return LoopShape::pulse;
  if (sw.synth && sw.brass && sw.strings && sw.vco2) return LoopShape::sawEnsemble;
  return LoopShape::saw;
}

void render(VoiceLanes& lanes, const LaneRun& run, double* synthe, double* brass, double* strings,
            bool accumulate) {
  HWY_DYNAMIC_DISPATCH(RenderLanes)(lanes, run, synthe, brass, strings, accumulate);
}

void stepEnvelopes(VoiceLanes& lanes, const double* where) {
  HWY_DYNAMIC_DISPATCH(StepEnvelopes)(lanes, where);
}

int64_t currentTarget() {
  return HWY_DYNAMIC_DISPATCH(Target)();
}

int vectorLanes() {
  return HWY_DYNAMIC_DISPATCH(Lanes)();
}

const char* targetName(int64_t target) {
  return hwy::TargetName(target);
}

} // namespace voice_lanes
#endif
