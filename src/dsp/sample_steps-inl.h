// The per-sample steps, written once for every value type (sample_steps.h
// explains Ops). No include guard and no namespace of its own: this file is
// included inside namespace dsp for one object, and inside each SIMD
// target's namespace of the lane renderer, so that every copy is compiled
// for the instructions of its target.

// NaN and infinities become 0 (one passed on would poison the states and
// reach the host); everything else gets the dither, an alternating +-1e-13
// that keeps the recursion out of denormal numbers, which are slow on x86.
template <class Ops>
inline typename Ops::V sanitise(typename Ops::V v, typename Ops::V dither) {
  return Ops::zeroUnless(Ops::isFinite(v), v + dither);
}

// Where a step runs: a condition per object, or EveryLane when it holds for
// all of them, which spares the selects that would keep the others' state.
template <class Ops, class V>
inline V where(typename Ops::M run, V updated, V kept) {
  return Ops::select(run, updated, kept);
}
template <class Ops, class V>
inline V where(EveryLane, V updated, V) {
  return updated;
}
template <class Ops>
inline typename Ops::M within(typename Ops::M run, typename Ops::M m) {
  return Ops::both(run, m);
}
template <class Ops>
inline typename Ops::M within(EveryLane, typename Ops::M m) {
  return m;
}

// Calls f(a, b) for each pair of fields of two records of one kind.
template <class A, class B, class F, std::size_t... I>
inline void zipFields(A a, B b, F& f, std::index_sequence<I...>) {
  (f(std::get<I>(a), std::get<I>(b)), ...);
}
template <class A, class B, class F>
inline void forEachField(A& a, B& b, F f) {
  auto fa = std::remove_cv_t<A>::fieldsOf(a);
  zipFields(fa, std::remove_cv_t<B>::fieldsOf(b), f,
            std::make_index_sequence<std::tuple_size_v<decltype(fa)>>());
}

// EG::update: one step towards the segment's target. Decay or release
// reaching 0 switches off; attack reaching 1 turns to decay. An envelope
// that is off stays as it is.
template <class Ops>
inline void envelopeStep(EnvelopeState<typename Ops::V>& e) {
  using V = typename Ops::V;
  using M = typename Ops::M;
  const V zero = Ops::c(0.0);
  const V one = Ops::c(1.0);
  const V decay = Ops::c(2.0);
  const M on = e.state > zero;
  if (!Ops::any(on)) return;
  V v = (e.target - e.value) * e.coefficient + e.value;
  // Seldom: at 0 or 1 a segment may end. Where the envelope is on, below
  // decay means attack.
  if (Ops::any(Ops::either(v <= zero, v >= one))) {
    const M toOff = Ops::both(e.state >= decay, v <= zero);
    const M toDecay = Ops::both(e.state < decay, v >= one);
    v = Ops::select(toOff, zero, Ops::select(toDecay, one, v));
    const M decayNow = Ops::both(on, toDecay);
    e.coefficient = Ops::select(decayNow, e.decayCoefficient, e.coefficient);
    e.target = Ops::select(decayNow, e.sustain, e.target);
    e.state =
        Ops::select(on, Ops::select(toOff, zero, Ops::select(toDecay, decay, e.state)), e.state);
  }
  e.value = Ops::select(on, v, e.value);
}

// True where a step changes nothing: off, or a decay level that the next
// step leaves exactly where it is (and above 0, where it would switch off).
// Such an envelope need not be stepped at all, which also keeps a level
// that has sunk to a denormal fixed point from costing a slow operation on
// every sample.
template <class Ops>
inline typename Ops::M envelopeSettled(const EnvelopeState<typename Ops::V>& e) {
  using V = typename Ops::V;
  const V zero = Ops::c(0.0);
  const V next = (e.target - e.value) * e.coefficient + e.value;
  return Ops::either(e.state == zero,
                     Ops::both(e.state == Ops::c(2.0), Ops::both(next == e.value, next > zero)));
}

// VCF::process: one sample of the four-pole ladder (vcf.h), where `run`
// holds; modulation is a pitch-index offset for this sample only. freq2rad
// and resoScaler are the VCF's tables for the sample rate. kMayGlide false
// skips the glide where the caller knows that no cutoff is on its way.
template <class Ops, class Run, bool kMayGlide = true>
inline typename Ops::V vcfStep(VcfGlide<typename Ops::V>& glide, VcfState<typename Ops::V>& s,
                               Run run, typename Ops::V input, typename Ops::V modulation,
                               const double* freq2rad, const double* resoScaler) {
  using V = typename Ops::V;
  using M = typename Ops::M;
  const V zero = Ops::c(0.0);
  const V one = Ops::c(1.0);
  const V two = Ops::c(2.0);

  // Glide one unit per sample. No step (a reset put the cutoff at 0 after a
  // jump) means jump, in both directions; otherwise a cutoff below its
  // target would never move.
  const M moving = within<Ops>(run, glide.current != glide.target);
  if (kMayGlide && Ops::any(moving)) {
    const V next = glide.current + glide.step;
    const M arrived = Ops::either(glide.step == zero,
                                  Ops::either(Ops::both(glide.step > zero, next > glide.target),
                                              Ops::both(glide.step < zero, next < glide.target)));
    glide.current = Ops::select(moving, Ops::select(arrived, glide.target, next), glide.current);
  }

  // Coefficients only where the total cutoff or the resonance changed.
  const V total = glide.current + modulation;
  const M recompute = within<Ops>(run, Ops::either(total != s.cached, s.stale != zero));
  if (Ops::any(recompute)) {
    s.cached = Ops::select(recompute, total, s.cached);
    s.stale = Ops::select(recompute, zero, s.stale);
    s.updates = Ops::select(recompute, s.updates + one, s.updates);
    const V index = Ops::min(Ops::max(total, zero), Ops::c(dsp::kHighestPitchIndex));
    const V w = Ops::gather(freq2rad, index);
    const V feedback = Ops::gather(resoScaler, index) * s.resonance;
    const V spread = two * Ops::abs(s.resonance - Ops::c(0.5));
    const V h = one / (w + two);
    const V g = h * w;
    const V g4 = (g * g) * (g * g);
    s.feedback = Ops::select(recompute, feedback, s.feedback);
    s.outputGain = Ops::select(recompute, two - spread * spread, s.outputGain);
    s.pole = Ops::select(recompute, (w - two) * h, s.pole);
    s.g = Ops::select(recompute, g, s.g);
    s.g4 = Ops::select(recompute, g4, s.g4);
    s.norm = Ops::select(recompute, one / (g4 * feedback + one), s.norm);
  }

  const V G = s.g;
  const V pole = s.pole;
  const V dither = s.dither;
  const V x = sanitise<Ops>(input, dither);
  V s1 = sanitise<Ops>(s.s1, dither);
  V s2 = sanitise<Ops>(s.s2, dither);
  V s3 = sanitise<Ops>(s.s3, dither);
  V s4 = sanitise<Ops>(s.s4, dither);
  s.dither = where<Ops>(run, Ops::neg(dither), dither);

  // The linear estimate of the fourth stage, from the states before they
  // advance.
  const V y = (s.g4 * x + ((s1 * G + s2) * G + s3) * G + s4) * s.norm;

  // The feedback through a rational stand-in for 5 tanh(y / 5); the two
  // branches meet at |0.2 y| = 3.
  const V r = Ops::c(0.2) * y;
  const V r2 = r * r;
  V fb = (r2 + Ops::c(27.0)) * (Ops::c(5.0) * r) / (Ops::c(9.0) * r2 + Ops::c(27.0));
  fb = Ops::select(r > Ops::c(3.0), Ops::c(5.0), fb);
  fb = Ops::select(r < Ops::c(-3.0), Ops::c(-5.0), fb);

  const V v = (x - s.feedback * fb) * G;
  const V a1 = s1 + v;
  s1 = v - pole * a1;
  const V a2 = s2 + G * a1;
  s2 = G * a1 - pole * a2;
  const V a3 = s3 + G * a2;
  s3 = G * a2 - pole * a3;
  const V a4 = s4 + G * a3;
  s4 = G * a3 - pole * a4;
  s.s1 = where<Ops>(run, s1, s.s1);
  s.s2 = where<Ops>(run, s2, s.s2);
  s.s3 = where<Ops>(run, s3, s.s3);
  s.s4 = where<Ops>(run, s4, s.s4);
  return y * s.outputGain;
}

// Filter::process: one sample of the biquad, where `run` holds. The
// feed-forward taps are symmetric (b0 weighs x and x2). The states hold only
// what this step stored, a sanitised input and an output zeroed unless
// finite, so they are finite: kFiniteStates spares their check (the same
// bits).
template <class Ops, class Run, bool kFiniteStates = false>
inline typename Ops::V biquadStep(const BiquadCoefficients<typename Ops::V>& k,
                                  BiquadState<typename Ops::V>& s, Run run, typename Ops::V input) {
  using V = typename Ops::V;
  const V dither = s.dither;
  const V x = sanitise<Ops>(input, dither);
  auto state = [dither](V v) {
    if constexpr (kFiniteStates)
      return v + dither;
    else
      return sanitise<Ops>(v, dither);
  };
  const V x1 = state(s.x1);
  const V x2 = state(s.x2);
  const V y1 = state(s.y1);
  const V y2 = state(s.y2);
  s.dither = where<Ops>(run, Ops::neg(dither), dither);
  V y = k.b1 * x1 + k.b0 * (x + x2) + k.a1 * y1 + k.a2 * y2;
  y = Ops::zeroUnless(Ops::isFinite(y), y);
  s.x2 = where<Ops>(run, x1, s.x2);
  s.x1 = where<Ops>(run, x, s.x1);
  s.y2 = where<Ops>(run, y1, s.y2);
  s.y1 = where<Ops>(run, y, s.y1);
  return y;
}
