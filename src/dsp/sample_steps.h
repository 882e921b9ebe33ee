// The per-sample steps of the envelope, the VCF and the biquad, written once
// (sample_steps-inl.h) and compiled twice: here for one object, with plain
// doubles, and in voice_lanes.cpp for eight voices side by side, with SIMD
// vectors on every target the lane renderer is built for.
//
// A step reads and writes a plain record of its per-sample state. The record
// is a template over the value type, so the same fields hold one object's
// state (V = double), a SIMD register's worth (V = a Highway vector) or the
// eight lanes of a voice group in memory (V = double[8]).
//
// The formulas use + - * / and the comparisons, which mean the same on a
// double and on a Highway vector. Everything else goes through the Ops
// parameter (ScalarOps below, LaneOps in voice_lanes.cpp):
//
//   Ops::V, Ops::M            a value and a condition (here: double, bool)
//   Ops::c(x)                 a constant
//   Ops::select(m, a, b)      a where m holds, else b
//   Ops::zeroUnless(m, a)     a where m holds, else 0
//   Ops::both, Ops::either    and, or of two conditions
//   Ops::any(m)               whether m holds anywhere (to skip work)
//   Ops::isFinite, abs, neg, min, max
//   Ops::gather(table, i)     table[i] for a whole-number index i
//
// Where a step should leave an object alone (a silent voice) it takes a
// condition `run`, or EveryLane where all of them run; one object always
// runs. Every lane does exactly the
// operations of one object, in the same order and in double precision, and
// the engine is compiled without fused multiply-add, so every SIMD target
// gives the bits of the scalar code.
#pragma once

#include "dsp/constants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

// A step's `run` where every object runs.
struct EveryLane {};

// EG: one ADSR envelope (eg.h). state is EG::State as a number.
template <class V>
struct EnvelopeState {
  V value, state, target, coefficient, decayCoefficient, sustain;

  template <class S>
  static auto fieldsOf(S& s) {
    return std::tie(s.value, s.state, s.target, s.coefficient, s.decayCoefficient, s.sustain);
  }
};

// VCF (vcf.h): the cutoff on its way to the target, in pitch-index units
// (whole numbers); step is +1, -1 or 0 (no glide: jump).
template <class V>
struct VcfGlide {
  V current, target, step;

  template <class S>
  static auto fieldsOf(S& s) {
    return std::tie(s.current, s.target, s.step);
  }
};

// VCF: coefficients of the last total cutoff, the four ladder states and the
// dither. stale is 1 where the coefficients must be made again whatever the
// cutoff; updates counts how often they were.
template <class V>
struct VcfState {
  V cached, stale, updates, resonance, g4, g, pole, feedback, outputGain, norm;
  V s1, s2, s3, s4, dither;

  template <class S>
  static auto fieldsOf(S& s) {
    return std::tie(s.cached, s.stale, s.updates, s.resonance, s.g4, s.g, s.pole, s.feedback,
                    s.outputGain, s.norm, s.s1, s.s2, s.s3, s.s4, s.dither);
  }
};

// Filter (filter.h): a biquad's coefficients, feedback signs folded in...
template <class V>
struct BiquadCoefficients {
  V a1, a2, b0, b1;

  template <class S>
  static auto fieldsOf(S& s) {
    return std::tie(s.a1, s.a2, s.b0, s.b1);
  }
};

// ... and its states and dither.
template <class V>
struct BiquadState {
  V x1, x2, y1, y2, dither;

  template <class S>
  static auto fieldsOf(S& s) {
    return std::tie(s.x1, s.x2, s.y1, s.y2, s.dither);
  }
};

namespace dsp {

// One object: doubles and bools.
struct ScalarOps {
  using V = double;
  using M = bool;
  static V c(double x) { return x; }
  static V select(M m, V a, V b) { return m ? a : b; }
  static V zeroUnless(M m, V a) { return m ? a : 0.0; }
  static M both(M a, M b) { return a && b; }
  static M either(M a, M b) { return a || b; }
  static bool any(M m) { return m; }
  static M isFinite(V v) { return std::isfinite(v); }
  static V abs(V v) { return std::abs(v); }
  static V neg(V v) { return -v; }
  static V min(V a, V b) { return std::min(a, b); }
  static V max(V a, V b) { return std::max(a, b); }
  static V gather(const double* table, V index) {
    return table[static_cast<std::ptrdiff_t>(index)];
  }
};

#include "dsp/sample_steps-inl.h"

inline double sanitise(double v, double dither) {
  return sanitise<ScalarOps>(v, dither);
}

} // namespace dsp
