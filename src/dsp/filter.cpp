#include "dsp/filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kQScale = 0.9;
constexpr double kQOffset = 0.1;
// Past Nyquist the cookbook formulas give poles outside the unit circle (at
// low sample rates the Strings tone filter reaches 12 kHz); stop just short.
constexpr double kHighestCutoffPerRate = 0.49;

} // namespace

void Filter::setSampleRate(double rate) {
  sampleRate_ = rate;
  q_ = kDefaultQ;
  coefficients_ = {};
  steps_.x1 = steps_.x2 = steps_.y1 = steps_.y2 = 0.0;
  coefficientsFresh_ = false;
}

void Filter::setCutoff(double hz) {
  const double w = std::min(hz, kHighestCutoffPerRate * sampleRate_) * kTwoPi / sampleRate_;
  // The voices set their tone filter every control block, mostly to the
  // cutoff it has: the trigonometry is only worth doing for a new one.
  if (w == w_ && coefficientsFresh_) return;
  w_ = w;
  calcCoeffs();
  coefficientsFresh_ = true;
}

void Filter::setQ(double setting) {
  q_ = setting * kQScale + kQOffset;
  calcCoeffs();
  coefficientsFresh_ = true;
}

void LowPass::calcCoeffs() {
  const double alpha = std::sin(w_) / (2.0 * q_);
  const double n = 1.0 / (1.0 + alpha);
  const double cosW = std::cos(w_);
  coefficients_.a1 = 2.0 * cosW * n;
  coefficients_.a2 = (alpha - 1.0) * n;
  coefficients_.b1 = (1.0 - cosW) * n;
  coefficients_.b0 = 0.5 * coefficients_.b1;
}

void BandPass::calcCoeffs() {
  const double alpha = std::sin(w_) / (2.0 * q_);
  const double n = 1.0 / (1.0 + alpha);
  coefficients_.a1 = 2.0 * std::cos(w_) * n;
  coefficients_.a2 = (alpha - 1.0) * n;
  // q * alpha = sin(w) / 2 whatever q is: the gain does not follow Q.
  coefficients_.b0 = q_ * 0.5 * alpha * n;
  coefficients_.b1 = 0.0;
}
