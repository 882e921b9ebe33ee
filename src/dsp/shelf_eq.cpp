/*
 * Recomputes the shelf's biquad coefficients whenever the sample rate, corner or gain changes;
 * each setter stores its value and calls calcCoeff at once. The gain becomes a linear factor V
 * folded to at least 1, the corner is prewarped through tan, and one of four closed-form sets is
 * chosen by shelf type and by boost or cut.
 */
#include "dsp/shelf_eq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Keeps tan() finite and positive when the corner is at or past Nyquist.
constexpr double kHighestCornerPerRate = 0.49;

} // namespace

void ShelfEQ::setSampleRate(double rate) {
  sampleRate_ = rate;
  calcCoeff();
}

void ShelfEQ::setFrequency(double hz) {
  frequency_ = hz;
  calcCoeff();
}

void ShelfEQ::setGain(double dB) {
  gain_ = dB;
  calcCoeff();
}

void ShelfEQ::calcCoeff() {
  // A NaN gain fails both comparisons and is treated as 0 dB. Setting b0 = 1 and every other tap
  // to 0 passes the input unchanged.
  if (!(gain_ > 0.0) && !(gain_ < 0.0)) { // 0 dB or not a number
    k_.b0 = 1.0;
    k_.b1 = k_.b2 = k_.a1 = k_.a2 = 0.0;
    return;
  }
  double V = std::pow(10.0, gain_ / 20.0);
  // Example: -6 dB gives V of about 0.501, which folds to about 1.995, the same V as +6 dB. Only
  // the sign of gain_ still tells boost from cut.
  if (V < 1.0) V = 1.0 / V;
  const double corner = std::min(frequency_, kHighestCornerPerRate * sampleRate_);
  // K is the bilinear prewarp of the clamped corner; K2 and the root terms below are shared by all
  // four branches.
  const double K = std::tan(corner * std::numbers::pi / sampleRate_);
  const double K2 = K * K;
  const double r = std::numbers::sqrt2;
  const double sqrtV = std::sqrt(V);
  const double root2V = sqrtV * std::numbers::sqrt2; // sqrt(2V)
  const bool boost = gain_ > 0.0;

  if (lowShelf_) {
    if (boost) {
      const double D = 1.0 + r * K + K2;
      k_.b0 = (1.0 + root2V * K + V * K2) / D;
      k_.b1 = 2.0 * (V * K2 - 1.0) / D;
      k_.b2 = (1.0 - root2V * K + V * K2) / D;
      k_.a1 = 2.0 * (K2 - 1.0) / D;
      k_.a2 = (1.0 - r * K + K2) / D;
    } else {
      const double E = 1.0 + root2V * K + V * K2;
      k_.b0 = (1.0 + r * K + K2) / E;
      k_.b1 = 2.0 * (K2 - 1.0) / E;
      k_.b2 = (1.0 - r * K + K2) / E;
      k_.a1 = 2.0 * (V * K2 - 1.0) / E;
      k_.a2 = (1.0 - root2V * K + V * K2) / E;
    }
  } else {
    if (boost) {
      const double D = 1.0 + r * K + K2;
      k_.b0 = (V + root2V * K + K2) / D;
      k_.b1 = 2.0 * (K2 - V) / D;
      k_.b2 = (V - root2V * K + K2) / D;
      k_.a1 = 2.0 * (K2 - 1.0) / D;
      k_.a2 = (1.0 - r * K + K2) / D;
    } else {
      // In the cut high shelf, the feed-forward taps are divided by E, but the feedback taps a1
      // and a2 are divided by F, which uses K2 / V.
      const double E = V + root2V * K + K2;
      const double root2OverV = std::numbers::sqrt2 / sqrtV; // sqrt(2 / V)
      const double F = 1.0 + root2OverV * K + K2 / V;
      k_.b0 = (1.0 + r * K + K2) / E;
      k_.b1 = 2.0 * (K2 - 1.0) / E;
      k_.b2 = (1.0 - r * K + K2) / E;
      k_.a1 = 2.0 * (K2 / V - 1.0) / F;
      k_.a2 = (1.0 - root2OverV * K + K2 / V) / F;
    }
  }
}
