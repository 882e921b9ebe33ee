// The lane renderer, compiled once per SIMD target (see voice_lanes.h). Each
// step names the scalar code it mirrors; the order of the arithmetic is the
// scalar order, so that every target and the scalar voice agree to the bit.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/voice_lanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "dsp/saw_tables.h"
#include "dsp/vcf.h"
#include "dsp/vco.h"
#include "dsp/voice_lanes.h"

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

// EG::update(), on every lane (an envelope that is off stays as it is).
struct EnvLanes {
  V value, state, target, coefficient, decayCoefficient, sustain;

  EnvLanes(D d, const VoiceLanes::Env& e, size_t o)
      : value(hn::Load(d, e.value + o)), state(hn::Load(d, e.state + o)),
        target(hn::Load(d, e.target + o)), coefficient(hn::Load(d, e.coefficient + o)),
        decayCoefficient(hn::Load(d, e.decayCoefficient + o)), sustain(hn::Load(d, e.sustain + o)) {
  }

  void store(D d, VoiceLanes::Env& e, size_t o) const {
    hn::Store(value, d, e.value + o);
    hn::Store(state, d, e.state + o);
    hn::Store(target, d, e.target + o);
    hn::Store(coefficient, d, e.coefficient + o);
  }

  // True when a step changes nothing on any lane: off, or a decay level the
  // step leaves exactly where it is (the same test as Voice::isSettled). A
  // run cannot unsettle an envelope, so such an envelope is not stepped at
  // all - which also keeps a level that has sunk to a denormal fixed point
  // from costing a slow-path operation on every sample.
  bool settled(D d) const {
    const V zero = hn::Zero(d);
    const V next = hn::Add(hn::Mul(hn::Sub(target, value), coefficient), value);
    const M holds =
        hn::And(hn::Eq(state, hn::Set(d, 2.0)), hn::And(hn::Eq(next, value), hn::Gt(next, zero)));
    return hn::AllTrue(d, hn::Or(hn::Eq(state, zero), holds));
  }

  void step(D d) {
    const V zero = hn::Zero(d);
    const V one = hn::Set(d, 1.0);
    const M on = hn::Gt(state, zero);
    V v = hn::Add(hn::Mul(hn::Sub(target, value), coefficient), value);
    // Decay or release reaching 0: off. Attack reaching 1: decay.
    const M toOff = hn::And(hn::Ge(state, hn::Set(d, 2.0)), hn::Le(v, zero));
    const M toDecay = hn::And(hn::Eq(state, one), hn::Ge(v, one));
    v = hn::IfThenElse(toOff, zero, hn::IfThenElse(toDecay, one, v));
    const V newState = hn::IfThenElse(toOff, zero, hn::IfThenElse(toDecay, hn::Set(d, 2.0), state));
    const M decayNow = hn::And(on, toDecay);
    coefficient = hn::IfThenElse(decayNow, decayCoefficient, coefficient);
    target = hn::IfThenElse(decayNow, sustain, target);
    value = hn::IfThenElse(on, v, value);
    state = hn::IfThenElse(on, newState, state);
  }
};

// dsp::sanitise: NaN and infinities become 0, everything else gets the
// dither.
HWY_INLINE V sanitise(V v, V dither) {
  return hn::IfThenElseZero(hn::IsFinite(v), hn::Add(v, dither));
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

// VCF::process for the lanes in `run`; the others keep every state.
struct VcfLanes {
  V current, target, step, cached, stale, updates, resonance;
  V g4, g, pole, feedback, outputGain, norm, s1, s2, s3, s4, dither;

  VcfLanes(D d, const VoiceLanes& l, size_t o)
      : current(hn::Load(d, l.cutoffCurrent + o)), target(hn::Load(d, l.cutoffTarget + o)),
        step(hn::Load(d, l.glideStep + o)), cached(hn::Load(d, l.cutoffCached + o)),
        stale(hn::Load(d, l.coefficientsStale + o)), updates(hn::Load(d, l.coefficientUpdates + o)),
        resonance(hn::Load(d, l.resonance + o)), g4(hn::Load(d, l.g4 + o)), g(hn::Load(d, l.g + o)),
        pole(hn::Load(d, l.pole + o)), feedback(hn::Load(d, l.feedback + o)),
        outputGain(hn::Load(d, l.outputGain + o)), norm(hn::Load(d, l.norm + o)),
        s1(hn::Load(d, l.s1 + o)), s2(hn::Load(d, l.s2 + o)), s3(hn::Load(d, l.s3 + o)),
        s4(hn::Load(d, l.s4 + o)), dither(hn::Load(d, l.vcfDither + o)) {}

  void store(D d, VoiceLanes& l, size_t o) const {
    hn::Store(current, d, l.cutoffCurrent + o);
    hn::Store(cached, d, l.cutoffCached + o);
    hn::Store(stale, d, l.coefficientsStale + o);
    hn::Store(updates, d, l.coefficientUpdates + o);
    hn::Store(g4, d, l.g4 + o);
    hn::Store(g, d, l.g + o);
    hn::Store(pole, d, l.pole + o);
    hn::Store(feedback, d, l.feedback + o);
    hn::Store(outputGain, d, l.outputGain + o);
    hn::Store(norm, d, l.norm + o);
    hn::Store(s1, d, l.s1 + o);
    hn::Store(s2, d, l.s2 + o);
    hn::Store(s3, d, l.s3 + o);
    hn::Store(s4, d, l.s4 + o);
    hn::Store(dither, d, l.vcfDither + o);
  }

  V process(D d, DI di, M run, V input, V modulation, const double* freq2rad,
            const double* resoScaler) {
    const V zero = hn::Zero(d);
    // Glide one unit per sample; no step means jump.
    const M moving = hn::And(run, hn::Ne(current, target));
    V next = hn::Add(current, step);
    const M arrived =
        hn::Or(hn::Eq(step, zero), hn::Or(hn::And(hn::Gt(step, zero), hn::Gt(next, target)),
                                          hn::And(hn::Lt(step, zero), hn::Lt(next, target))));
    next = hn::IfThenElse(arrived, target, next);
    current = hn::IfThenElse(moving, next, current);

    // Coefficients where the total cutoff or the resonance changed.
    const V total = hn::Add(current, modulation);
    const M recompute = hn::And(run, hn::Or(hn::Ne(total, cached), hn::Ne(stale, zero)));
    if (!hn::AllFalse(d, recompute)) {
      cached = hn::IfThenElse(recompute, total, cached);
      stale = hn::IfThenElse(recompute, zero, stale);
      updates = hn::IfThenElse(recompute, hn::Add(updates, hn::Set(d, 1.0)), updates);
      const V clamped =
          hn::Min(hn::Max(total, zero), hn::Set(d, static_cast<double>(VCFTables::kHighestIndex)));
      const VI index = hn::ConvertTo(di, clamped);
      const V w = hn::GatherIndex(d, freq2rad, index);
      const V fbNew = hn::Mul(hn::GatherIndex(d, resoScaler, index), resonance);
      const V spread = hn::Mul(hn::Set(d, 2.0), hn::Abs(hn::Sub(resonance, hn::Set(d, 0.5))));
      const V gainNew = hn::Sub(hn::Set(d, 2.0), hn::Mul(spread, spread));
      const V h = hn::Div(hn::Set(d, 1.0), hn::Add(w, hn::Set(d, 2.0)));
      const V poleNew = hn::Mul(hn::Sub(w, hn::Set(d, 2.0)), h);
      const V gNew = hn::Mul(h, w);
      const V g4New = hn::Mul(hn::Mul(gNew, gNew), hn::Mul(gNew, gNew));
      const V normNew = hn::Div(hn::Set(d, 1.0), hn::Add(hn::Mul(g4New, fbNew), hn::Set(d, 1.0)));
      feedback = hn::IfThenElse(recompute, fbNew, feedback);
      outputGain = hn::IfThenElse(recompute, gainNew, outputGain);
      pole = hn::IfThenElse(recompute, poleNew, pole);
      g = hn::IfThenElse(recompute, gNew, g);
      g4 = hn::IfThenElse(recompute, g4New, g4);
      norm = hn::IfThenElse(recompute, normNew, norm);
    }

    const V G = g;
    const V x = sanitise(input, dither);
    V t1 = sanitise(s1, dither);
    V t2 = sanitise(s2, dither);
    V t3 = sanitise(s3, dither);
    V t4 = sanitise(s4, dither);
    dither = hn::IfThenElse(run, hn::Neg(dither), dither);

    const V y =
        hn::Mul(hn::Add(hn::Add(hn::Mul(g4, x),
                                hn::Mul(hn::Add(hn::Mul(hn::Add(hn::Mul(t1, G), t2), G), t3), G)),
                        t4),
                norm);

    // The rational saturator (about 5 tanh(v / 5)).
    const V r = hn::Mul(hn::Set(d, 0.2), y);
    const V r2 = hn::Mul(r, r);
    V fb = hn::Div(hn::Mul(hn::Add(r2, hn::Set(d, 27.0)), hn::Mul(hn::Set(d, 5.0), r)),
                   hn::Add(hn::Mul(hn::Set(d, 9.0), r2), hn::Set(d, 27.0)));
    fb = hn::IfThenElse(hn::Gt(r, hn::Set(d, 3.0)), hn::Set(d, 5.0), fb);
    fb = hn::IfThenElse(hn::Lt(r, hn::Set(d, -3.0)), hn::Set(d, -5.0), fb);

    const V v = hn::Mul(hn::Sub(x, hn::Mul(feedback, fb)), G);
    const V a1 = hn::Add(t1, v);
    t1 = hn::Sub(v, hn::Mul(pole, a1));
    const V a2 = hn::Add(t2, hn::Mul(G, a1));
    t2 = hn::Sub(hn::Mul(G, a1), hn::Mul(pole, a2));
    const V a3 = hn::Add(t3, hn::Mul(G, a2));
    t3 = hn::Sub(hn::Mul(G, a2), hn::Mul(pole, a3));
    const V a4 = hn::Add(t4, hn::Mul(G, a3));
    t4 = hn::Sub(hn::Mul(G, a3), hn::Mul(pole, a4));
    s1 = hn::IfThenElse(run, t1, s1);
    s2 = hn::IfThenElse(run, t2, s2);
    s3 = hn::IfThenElse(run, t3, s3);
    s4 = hn::IfThenElse(run, t4, s4);
    return hn::Mul(y, outputGain);
  }
};

// Filter::process of the Strings tone filter, where `run` is set.
struct ToneLanes {
  V a1, a2, b0, b1, x1, x2, y1, y2, dither;

  ToneLanes(D d, const VoiceLanes& l, size_t o)
      : a1(hn::Load(d, l.lpA1 + o)), a2(hn::Load(d, l.lpA2 + o)), b0(hn::Load(d, l.lpB0 + o)),
        b1(hn::Load(d, l.lpB1 + o)), x1(hn::Load(d, l.lpX1 + o)), x2(hn::Load(d, l.lpX2 + o)),
        y1(hn::Load(d, l.lpY1 + o)), y2(hn::Load(d, l.lpY2 + o)),
        dither(hn::Load(d, l.lpDither + o)) {}

  void store(D d, VoiceLanes& l, size_t o) const {
    hn::Store(x1, d, l.lpX1 + o);
    hn::Store(x2, d, l.lpX2 + o);
    hn::Store(y1, d, l.lpY1 + o);
    hn::Store(y2, d, l.lpY2 + o);
    hn::Store(dither, d, l.lpDither + o);
  }

  V process(M run, V input) {
    const V x = sanitise(input, dither);
    const V t1 = sanitise(x1, dither);
    const V t2 = sanitise(x2, dither);
    const V u1 = sanitise(y1, dither);
    const V u2 = sanitise(y2, dither);
    dither = hn::IfThenElse(run, hn::Neg(dither), dither);
    V y = hn::Add(hn::Add(hn::Add(hn::Mul(b1, t1), hn::Mul(b0, hn::Add(x, t2))), hn::Mul(a1, u1)),
                  hn::Mul(a2, u2));
    y = hn::IfThenElseZero(hn::IsFinite(y), y);
    x2 = hn::IfThenElse(run, t1, x2);
    x1 = hn::IfThenElse(run, x, x1);
    y2 = hn::IfThenElse(run, u1, y2);
    y1 = hn::IfThenElse(run, y, y1);
    return y;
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

void RenderLanes(VoiceLanes& lanes, const LaneRun& run, double* syntheOut, double* brassOut,
                 double* stringsOut, bool accumulate) {
  const D d;
  const DU du;
  const DI di;
  const size_t N = hn::Lanes(d);
  const V zero = hn::Zero(d);
  const int synthFootage = run.octave == 2 ? 2 : run.octave == 1 ? 1 : 0;
  const int vco2Footage = run.vco2Octave == 3 ? 2 : run.vco2Octave == 2 ? 1 : 0;

  for (size_t o = 0; o < static_cast<size_t>(kL); o += N) {
    const M active = hn::Ne(hn::Load(d, lanes.active + o), zero);
    const M synth = hn::And(active, hn::Ne(hn::Load(d, lanes.synthOn + o), zero));
    const M brass = hn::And(active, hn::Ne(hn::Load(d, lanes.brassOn + o), zero));
    const M strings = hn::And(active, hn::Ne(hn::Load(d, lanes.stringsOn + o), zero));
    const bool anyActive = !hn::AllFalse(d, active);

    EnvLanes env[VoiceLanes::kEnvelopes] = {{d, lanes.env[0], o},
                                            {d, lanes.env[1], o},
                                            {d, lanes.env[2], o},
                                            {d, lanes.env[3], o},
                                            {d, lanes.env[4], o}};
    bool moving[VoiceLanes::kEnvelopes];
    for (int k = 0; k < VoiceLanes::kEnvelopes; ++k) moving[k] = !env[k].settled(d);
    const auto stepEnvelopes = [&] {
      for (int k = 0; k < VoiceLanes::kEnvelopes; ++k)
        if (moving[k]) env[k].step(d);
    };

    if (!anyActive) {
      // Every lane silent: only the envelopes move.
      for (int i = 0; i < run.samples; ++i) {
        if (i > 0 || run.stepFirst) stepEnvelopes();
        for (double* out : {syntheOut, brassOut, stringsOut})
          put(d, zero, out + static_cast<size_t>(i) * kL + o, accumulate);
      }
      for (int k = 0; k < VoiceLanes::kEnvelopes; ++k) env[k].store(d, lanes.env[k], o);
      continue;
    }

    OscLanes vco1(du, di, lanes.osc[VoiceLanes::kVco1], o);
    OscLanes vco2(du, di, lanes.osc[VoiceLanes::kVco2], o);
    OscLanes vcoBrass(du, di, lanes.osc[VoiceLanes::kVcoBrass], o);
    OscLanes vcoStrings(du, di, lanes.osc[VoiceLanes::kVcoStrings], o);
    VcfLanes vcf(d, lanes, o);
    ToneLanes tone(d, lanes, o);
    const V gainSynthe = hn::Load(d, lanes.gainSynthe + o);
    const V gainBrass = hn::Load(d, lanes.gainBrass + o);
    const V gainStrings = hn::Load(d, lanes.gainStrings + o);
    const V envDepth = hn::Load(d, lanes.vcfEnvDepth + o);
    const V keyTrack = hn::Load(d, lanes.keyTrackOffset + o);
    const hn::Mask<DU> activeU = hn::RebindMask(du, active);
    const hn::Mask<DU> synthU = hn::RebindMask(du, synth);
    const hn::Mask<DU> brassU = hn::RebindMask(du, brass);
    const hn::Mask<DU> stringsU = hn::RebindMask(du, strings);
    const bool anySynth = !hn::AllFalse(d, synth);
    const bool anyBrass = !hn::AllFalse(d, brass);
    const bool anyStrings = !hn::AllFalse(d, strings);

    for (int i = 0; i < run.samples; ++i) {
      // Voice::updateEGs().
      if (i > 0 || run.stepFirst) stepEnvelopes();

      // Voice::render().
      const V s16 = vco1.saw(d, du, di, 0);
      const V s8 = vco1.saw(d, du, di, 1);
      const V s4 = vco1.saw(d, du, di, 2);
      const V footage[3] = {s16, s8, s4};

      V synthe = zero;
      if (anySynth) {
        V source = run.wave != 0 ? vco1.pulse(d, du, di, synthFootage) : footage[synthFootage];
        if (run.vco2Octave != 0) {
          source = hn::Add(source, vco2.saw(d, du, di, vco2Footage));
          vco2.next(du, synthU);
        }
        const V modulation =
            hn::Floor(hn::Add(hn::Mul(envDepth, env[VoiceLanes::kVcf].value), keyTrack));
        const V y = vcf.process(d, di, synth, source, modulation, lanes.freq2rad, lanes.resoScaler);
        const V gate = run.autoDamp ? env[VoiceLanes::kSynthGate].value : hn::Set(d, 1.0);
        synthe = hn::IfThenElseZero(
            synth, hn::Mul(hn::Mul(hn::Mul(y, gainSynthe), gate), env[VoiceLanes::kVca].value));
      }

      V brassV = zero;
      if (anyBrass) {
        V source;
        if (run.brassDetuneOn) {
          source = footageSum(d, du, di, vcoBrass, run.brass16, run.brass8, false);
          vcoBrass.next(du, brassU);
        } else {
          source = zero;
          if (run.brass16) source = hn::Add(source, s16);
          if (run.brass8) source = hn::Add(source, s8);
        }
        brassV = hn::IfThenElseZero(
            brass, hn::Mul(hn::Mul(gainBrass, env[VoiceLanes::kBrassGate].value), source));
      }

      V stringsV = zero;
      if (anyStrings) {
        V source;
        if (run.stringsDetuneOn) {
          source = footageSum(d, du, di, vcoStrings, run.strings16, run.strings8, run.strings4);
          vcoStrings.next(du, stringsU);
        } else {
          source = zero;
          if (run.strings16) source = hn::Add(source, s16);
          if (run.strings8) source = hn::Add(source, s8);
          if (run.strings4) source = hn::Add(source, s4);
        }
        const V in = hn::Mul(hn::Mul(source, gainStrings), env[VoiceLanes::kStrings].value);
        stringsV = hn::IfThenElseZero(strings, tone.process(strings, in));
      }

      vco1.next(du, activeU);

      const size_t at = static_cast<size_t>(i) * kL + o;
      put(d, synthe, syntheOut + at, accumulate);
      put(d, brassV, brassOut + at, accumulate);
      put(d, stringsV, stringsOut + at, accumulate);
    }

    for (int k = 0; k < VoiceLanes::kEnvelopes; ++k) env[k].store(d, lanes.env[k], o);
    hn::Store(vco1.phase, du, lanes.osc[VoiceLanes::kVco1].phase + o);
    hn::Store(vco2.phase, du, lanes.osc[VoiceLanes::kVco2].phase + o);
    hn::Store(vcoBrass.phase, du, lanes.osc[VoiceLanes::kVcoBrass].phase + o);
    hn::Store(vcoStrings.phase, du, lanes.osc[VoiceLanes::kVcoStrings].phase + o);
    vcf.store(d, lanes, o);
    tone.store(d, lanes, o);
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
