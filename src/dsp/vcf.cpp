#include "dsp/vcf.h"

#include "dsp/pitch.h"
#include "dsp/rate_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Feedback at full resonance falls in a straight line from 4.1 at 500 Hz to
// 4.005 at 2000 Hz, keeping self-oscillation even across the range.
constexpr double kLowResoScale = 4.1;
constexpr double kHighResoScale = 4.005;
constexpr double kResoBendLowHz = 500.0;
constexpr double kResoBendHighHz = 2000.0;
constexpr double kResoSlope = kHighResoScale - kLowResoScale; // per 1500 Hz

} // namespace

VCFTables::VCFTables(double rate)
    : sampleRate(rate), freq2rad(dsp::kPitchIndexCount), resoScaler(dsp::kPitchIndexCount) {
  for (int i = 0; i < dsp::kPitchIndexCount; ++i) {
    const double hz = pitch::convert2Hz(i);
    freq2rad[i] = hz * kTwoPi / rate;
    if (hz < kResoBendLowHz)
      resoScaler[i] = kLowResoScale;
    else if (hz > kResoBendHighHz)
      resoScaler[i] = kHighResoScale;
    else
      resoScaler[i] =
          kLowResoScale + (hz - kResoBendLowHz) * kResoSlope / (kResoBendHighHz - kResoBendLowHz);
  }
}

VCF::VCF() : tables_(&RateTables<VCFTables>::forRate(dsp::kDefaultSampleRate)) {
  steps_.outputGain = 1.0;
  steps_.norm = 1.0;
  steps_.dither = dsp::kDither;
  setSampleRate(dsp::kDefaultSampleRate);
}

void VCF::setSampleRate(double rate) {
  if (rate != sampleRate_ || !tables_) {
    sampleRate_ = rate;
    tables_ = &RateTables<VCFTables>::forRate(rate);
  }
  glide_.current = 0.0;
  steps_.stale = 1.0;
  // Not all zero: the filter starts with a short transient, as it always has.
  steps_.s1 = 0.0;
  steps_.s2 = 1.0;
  steps_.s3 = 0.0;
  steps_.s4 = -1.0;
}

void VCF::setCutoff(int cutoff, bool glide) {
  glide_.target = cutoff;
  glide_.step = 0.0;
  if (glide) {
    if (glide_.current < cutoff)
      glide_.step = 1.0;
    else if (glide_.current > cutoff)
      glide_.step = -1.0;
  } else {
    glide_.current = cutoff;
  }
}

void VCF::setResonance(double value) {
  steps_.resonance = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  steps_.stale = 1.0;
}
