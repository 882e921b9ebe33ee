#include "dsp/ensemble.h"

#include <algorithm>
#include <cmath>

namespace {

// The delay covers 99.9 % of the way to its target within one control block
// of sampleRate / 1000 samples.
constexpr double kGlidePerMillisecond = 999.0;
constexpr double kSlowWeight = 12.0;
constexpr double kShortestDelaySeconds = 0.001;
constexpr double kDelaySweepSeconds = 0.02;

double targetSeconds(double m) {
  if (!(m >= 0.0)) return kShortestDelaySeconds; // also not a number
  if (m > 1.0) return kShortestDelaySeconds + kDelaySweepSeconds;
  return kShortestDelaySeconds + kDelaySweepSeconds * m;
}

} // namespace

Ensemble::Ensemble() {
  setSampleRate(dsp::kDefaultSampleRate);
}

void Ensemble::setSampleRate(double rate) {
  sampleRate_ = rate;
  glideFactor_ = kGlidePerMillisecond / rate;
  length_ = std::max(1, static_cast<int>(rate * kLineSeconds + 1.0));
  line_.assign(static_cast<std::size_t>(2 * length_ + 1), 0.0);
  writeIndex_ = 0;
  for (int i = 0; i < kTaps; ++i) {
    delay_[i] = 0.0;
    step_[i] = 0.0;
    amount_[i] = 0.0;
  }
}

void Ensemble::setAmount(int tap, double amount) {
  if (tap < 0 || tap >= kTaps) return;
  amount_[tap] = std::isnan(amount) ? 0.0 : amount;
}

void Ensemble::cleanUp() {
  line_.clear();
  line_.shrink_to_fit();
  length_ = 0;
  writeIndex_ = 0;
}

void Ensemble::update() {
  lfo1_.update();
  lfo2_.update();
  const double m[kTaps] = {
      (kSlowWeight * lfo2_.unipolar1() + lfo1_.unipolar1()) * amount_[0],
      (kSlowWeight * lfo2_.unipolar3() + lfo1_.unipolar2()) * amount_[1],
      (kSlowWeight * lfo2_.unipolar2() + lfo1_.unipolar3()) * amount_[2],
  };
  for (int i = 0; i < kTaps; ++i)
    step_[i] = (sampleRate_ * targetSeconds(m[i]) - delay_[i]) * glideFactor_;
}

void Ensemble::rest(int samples) {
  if (length_ <= 0 || samples <= 0) return;
  writeIndex_ = (writeIndex_ + samples) % length_;
  // One addition per sample, as process() glides: the same bits.
  for (int n = 0; n < samples; ++n)
    for (int i = 0; i < kTaps; ++i) delay_[i] += step_[i];
}

void Ensemble::process(double in, Stereo* out) {
  processRun(&in, &out->left, &out->right, 1);
}

void Ensemble::processRun(const double* in, double* left, double* right, int n) {
  const int length = length_;
  if (length <= 0) {
    for (int i = 0; i < n; ++i) left[i] = right[i] = in[i];
    return;
  }
  double* line = line_.data();
  int write = writeIndex_;
  double delay[kTaps], step[kTaps];
  for (int t = 0; t < kTaps; ++t) {
    delay[t] = delay_[t];
    step[t] = step_[t];
  }
  // Only reachable with amounts beyond the parameters' range or with update
  // withheld for a long time; keeps the read inside the line.
  const double longest = length - 1.0;
  // The taps glide in straight lines: where both ends of the run lie well
  // inside the line (a slot's margin covers the rounding of the run's
  // additions), no sample of it needs the limits, and the loop leaves them
  // out.
  bool inside = true;
  for (int t = 0; t < kTaps; ++t) {
    const double last = delay[t] + n * step[t];
    inside = inside && std::min(delay[t], last) >= 1.0 && std::max(delay[t], last) <= longest - 1.0;
  }
  auto run = [&]<bool kInside>() {
    for (int i = 0; i < n; ++i) {
      const double x = in[i]; // in may be left or right
      line[write] = x;
      line[write + length] = x;
      if (write == 0) line[2 * length] = x;
      double tap[kTaps];
      for (int t = 0; t < kTaps; ++t) {
        const double d = kInside ? delay[t] : std::clamp(delay[t], 0.0, longest);
        // d >= 0: truncation is the floor.
        const int whole = static_cast<int>(d);
        // whole <= length - 1: k and k + 1 lie in the line's copy, unwrapped.
        const int k = write - whole + length;
        tap[t] = line[k + 1] + (d - whole) * (line[k] - line[k + 1]);
      }
      if (stereo_) {
        const double centre = 0.25 * (x + tap[2]);
        left[i] = centre + 0.5 * tap[0];
        right[i] = centre + 0.5 * tap[1];
      } else {
        left[i] = right[i] = 0.5 * (x + tap[0] + tap[1] + tap[2]);
      }
      write = write + 1 == length ? 0 : write + 1;
      for (int t = 0; t < kTaps; ++t) delay[t] += step[t];
    }
  };
  if (inside)
    run.template operator()<true>();
  else
    run.template operator()<false>();
  writeIndex_ = write;
  for (int t = 0; t < kTaps; ++t) delay_[t] = delay[t];
}
