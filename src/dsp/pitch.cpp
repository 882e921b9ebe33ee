/*
 * Builds the two rounded frequency tables once, on first use, and turns a pitch index into Hz by
 * interpolating linearly between neighbouring table entries. Positive indices read upward from
 * note 0, negative indices read downward from kLowestHz, and indices beyond ±kHighestIndex
 * saturate.
 */
#include "dsp/pitch.h"

#include <array>
#include <cmath>

namespace pitch {
namespace {

double roundTo(double x, double scale) {
  return std::round(x * scale) / scale;
}

struct Tables {
  std::array<double, kTableSize> up{};
  std::array<double, kTableSize> down{};

  Tables() {
    for (int n = 0; n < kTableSize; ++n) {
      // Equal temperament with note 69 at 440 Hz.
      const double hz = 440.0 * std::pow(2.0, (n - 69) / 12.0);
      up[n] = (n >= 124 && n <= 127) ? roundTo(hz, 1e2) : roundTo(hz, 1e3);
      down[n] = roundTo(kLowestHz * std::pow(2.0, -n / 12.0), 1e10);
    }
  }
};

// Built once, on first use, under the language's thread-safe static init.
const Tables& tables() {
  static const Tables t;
  return t;
}

} // namespace

double upTable(int n) {
  return tables().up[n];
}
double downTable(int n) {
  return tables().down[n];
}

double convert2Hz(int index) {
  constexpr double kStep = 1.0 / dsp::kUnitsPerSemitone;
  // Index 0 returns the stored constant without reading a table.
  if (index == 0) return kLowestHz;
  if (index > kHighestIndex) return kHighestHz;
  if (index < -kHighestIndex) return kBottomHz;
  const Tables& t = tables();
  if (index > 0) {
    const int n = index / dsp::kUnitsPerSemitone;
    const int k = index % dsp::kUnitsPerSemitone;
    // Example: index 7744 gives n = 60 and k = 64, so the result lies halfway between up[60] and
    // up[61].
    return t.up[n] + (t.up[n + 1] - t.up[n]) * k * kStep;
  }
  const int m = -index;
  const int n = (m / dsp::kUnitsPerSemitone) % 256;
  const int k = m % dsp::kUnitsPerSemitone;
  return t.down[n] + (t.down[n + 1] - t.down[n]) * k * kStep;
}

} // namespace pitch
