// Two channels side by side: a left and a right value in one SSE2 register,
// for the steps of sample_steps.h (PairOps is their Ops). Every operation
// works on each side as the scalar code does on one value, in double
// precision and without fused multiply-add, so both sides keep the bits
// the scalar step gives them.
//
// The shared chains' filters are recursions: each sample waits for the
// last one's output. A value that is not finite almost never comes, so
// their Ops zero it behind a branch, which the processor predicts and
// leaves off that wait, where a mask (or a conditional move) would add its
// test to every step. The empty asm keeps the compiler from turning the
// branch back into a mask.
#pragma once

#include "dsp/sample_steps.h"

#include <cstdint>

#include <emmintrin.h>

namespace dsp {

using Pair = double __attribute__((vector_size(16)));
using PairMask = int64_t __attribute__((vector_size(16)));

struct PairOps {
  using V = Pair;
  using M = PairMask;
  static V c(double x) { return V{x, x}; }
  static V select(M m, V a, V b) {
    return reinterpret_cast<V>((m & reinterpret_cast<M>(a)) | (~m & reinterpret_cast<M>(b)));
  }
  static V zeroUnless(M m, V a) {
    if (__builtin_expect(__builtin_ia32_movmskpd(reinterpret_cast<V>(m)) == 3, 1)) return a;
    asm("");
    return reinterpret_cast<V>(m & reinterpret_cast<M>(a));
  }
  static M both(M a, M b) { return a & b; }
  static M either(M a, M b) { return a | b; }
  static bool any(M m) { return (m[0] | m[1]) != 0; }
  // x - x is 0 exactly where x is finite (NaN otherwise).
  static M isFinite(V v) { return (v - v) == c(0.0); }
  static V abs(V v) { return select(v < c(0.0), -v, v); }
  static V neg(V v) { return -v; }
  // std::min and std::max, each one instruction: minpd(x, y) is x < y ? x : y
  // and maxpd(x, y) is x > y ? x : y.
  static V min(V a, V b) { return _mm_min_pd(b, a); }
  static V max(V a, V b) { return _mm_max_pd(b, a); }
};

// One channel of a shared chain: ScalarOps with the branch above.
struct ChainOps : ScalarOps {
  static V zeroUnless(M m, V a) {
    if (__builtin_expect(m, 1)) return a;
    asm("");
    return 0.0;
  }
};

inline Pair pairOf(double left, double right) {
  return Pair{left, right};
}

// Two records of one kind as one record of pairs, and back.
template <template <class> class Record>
inline Record<Pair> pairOf(const Record<double>& left, const Record<double>& right) {
  Record<Pair> to;
  auto l = Record<double>::fieldsOf(left);
  auto r = Record<double>::fieldsOf(right);
  auto t = Record<Pair>::fieldsOf(to);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((std::get<I>(t) = Pair{std::get<I>(l), std::get<I>(r)}), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<decltype(t)>>());
  return to;
}

template <template <class> class Record>
inline void split(const Record<Pair>& from, Record<double>& left, Record<double>& right) {
  auto f = Record<Pair>::fieldsOf(from);
  auto l = Record<double>::fieldsOf(left);
  auto r = Record<double>::fieldsOf(right);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((std::get<I>(l) = std::get<I>(f)[0], std::get<I>(r) = std::get<I>(f)[1]), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<decltype(f)>>());
}

} // namespace dsp
