#include "dsp/vcf.h"

#include "dsp/sanitise.h"

#include "dsp/pitch.h"
#include "dsp/rate_tables.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Feedback at full resonance falls in a straight line from 4.1 at 500 Hz to
// 4.005 at 2000 Hz, keeping self-oscillation even across the range.
constexpr double kLowResoScale = 4.1;
constexpr double kHighResoScale = 4.005;
constexpr double kResoBendLowHz = 500.0;
constexpr double kResoBendHighHz = 2000.0;
constexpr double kResoSlope = kHighResoScale - kLowResoScale; // per 1500 Hz

} // namespace

VCFTables::VCFTables(double rate) : sampleRate(rate), freq2rad(kSize), resoScaler(kSize) {
  for (int i = 0; i < kSize; ++i) {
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

VCF::VCF() : tables_(&RateTables<VCFTables>::forRate(kDefaultSampleRate)) {
  setSampleRate(kDefaultSampleRate);
}

void VCF::setSampleRate(double rate) {
  if (rate != sampleRate_ || !tables_) {
    sampleRate_ = rate;
    tables_ = &RateTables<VCFTables>::forRate(rate);
  }
  cutoffCurrent_ = 0;
  coefficientsStale_ = true;
  // Not all zero: the filter starts with a short transient, as it always has.
  s1_ = 0.0;
  s2_ = 1.0;
  s3_ = 0.0;
  s4_ = -1.0;
}

void VCF::setCutoff(int cutoff, bool glide) {
  cutoffTarget_ = cutoff;
  glideStep_ = 0;
  if (glide) {
    if (cutoffCurrent_ < cutoff)
      glideStep_ = 1;
    else if (cutoffCurrent_ > cutoff)
      glideStep_ = -1;
  } else {
    cutoffCurrent_ = cutoff;
  }
}

void VCF::setResonance(double value) {
  resonance_ = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  coefficientsStale_ = true;
}
