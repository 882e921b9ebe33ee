#include "dsp/mod_delay.h"

#include "dsp/pair_ops.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPeriodSpan = ModDelay::kLongestPeriod - ModDelay::kShortestPeriod;

double clip(double v) {
  return std::clamp(v, -ModDelay::kFeedbackClip, ModDelay::kFeedbackClip);
}

} // namespace

ModDelay::ModDelay() {
  init(dsp::kDefaultSampleRate, kDefaultSeconds);
}

void ModDelay::init(double rate, double seconds) {
  const double slots = seconds * rate;
  length_ = slots >= 1.0 ? static_cast<int>(slots) : 0;
  for (Channel* c : {&left_, &right_}) {
    c->line.assign(static_cast<std::size_t>(length_), 0.0);
    c->write = 0;
    c->clock = 0.0;
    c->period = 1.0;
    c->invPeriod = 1.0;
    c->inFilter.setSampleRate(rate);
    c->outFilter.setSampleRate(rate);
  }
  update();
}

void ModDelay::setLPFreq(double hz) {
  left_.inFilter.setCutoff(hz);
  left_.outFilter.setCutoff(hz);
  right_.inFilter.setCutoff(hz);
  right_.outFilter.setCutoff(hz);
}

void ModDelay::cleanUp() {
  for (Channel* c : {&left_, &right_}) {
    c->line.clear();
    c->line.shrink_to_fit();
    c->write = 0;
  }
  length_ = 0;
}

// Settings outside 0..1 would push the period to zero or below, and the
// clock loop would never end on the audio thread.
double ModDelay::limitPeriod(double p) {
  if (!(p >= kShortestPeriod)) return kShortestPeriod; // also not a number
  return std::min(p, kLongestPeriod);
}

void ModDelay::update() {
  lfo_.update();
  const double manual = manual_;
  const double intensity = intensity_;
  auto period = [&](double u) {
    return limitPeriod(((std::exp2(u) - 1.0 - manual) * intensity + manual) * kPeriodSpan +
                       kShortestPeriod);
  };
  left_.period = period(lfo_.unipolar1());
  left_.invPeriod = 1.0 / left_.period;
  if (stereo_) {
    right_.period = period(lfo_.unipolar2());
    right_.invPeriod = 1.0 / right_.period;
  } else {
    right_.period = left_.period;
    right_.invPeriod = left_.invPeriod;
  }
}

template <bool kFeedback>
void ModDelay::clockChannel(Channel& c, double feedback, int length) {
  double* line = c.line.data();
  int write = c.write;
  double clock = c.clock;
  const double period = c.period;
  while (clock < 1.0) {
    write = write == 0 ? length - 1 : write - 1;
    const double y = c.outFilter.process(line[write]);
    push(c.outHist, y);
    double v = cubic(c.inHist, clock);
    if constexpr (kFeedback) v += feedback * clip(y);
    line[write] = v;
    clock += period;
  }
  c.write = write;
  c.clock = clock - 1.0;
}

// One clock, the left one, drives both lines at the same slot: the two
// channels go side by side, left and right in one register.
void ModDelay::clockBoth(Channel& l, Channel& r, double feedback, int length) {
  using dsp::Pair;
  using dsp::PairOps;
  double* lineL = l.line.data();
  double* lineR = r.line.data();
  int write = l.write;
  double clock = l.clock;
  const double period = l.period;
  if (clock < 1.0) {
    const BiquadCoefficients<Pair> k =
        dsp::pairOf(l.outFilter.coefficients(), r.outFilter.coefficients());
    BiquadState<Pair> filter = dsp::pairOf(l.outFilter.steps(), r.outFilter.steps());
    Pair inHist[kHistory], outHist[kHistory];
    for (int i = 0; i < kHistory; ++i) {
      inHist[i] = dsp::pairOf(l.inHist[i], r.inHist[i]);
      outHist[i] = dsp::pairOf(l.outHist[i], r.outHist[i]);
    }
    const Pair lowest = PairOps::c(-kFeedbackClip), highest = PairOps::c(kFeedbackClip);
    while (clock < 1.0) {
      write = write == 0 ? length - 1 : write - 1;
      const Pair y =
          dsp::biquadStep<PairOps>(k, filter, EveryLane{}, dsp::pairOf(lineL[write], lineR[write]));
      push(outHist, y);
      // clip(): std::clamp's comparisons, a not-a-number passing through.
      const Pair clipped =
          PairOps::select(y < lowest, lowest, PairOps::select(highest < y, highest, y));
      const Pair v = cubic(inHist, clock) + feedback * clipped;
      lineL[write] = v[0];
      lineR[write] = v[1];
      clock += period;
    }
    BiquadState<double> left = l.outFilter.steps(), right = r.outFilter.steps();
    dsp::split(filter, left, right);
    l.outFilter.restore(left);
    r.outFilter.restore(right);
    for (int i = 0; i < kHistory; ++i) {
      l.outHist[i] = outHist[i][0];
      r.outHist[i] = outHist[i][1];
    }
  }
  l.write = write;
  l.clock = clock - 1.0;
}

void ModDelay::advanceClock(Channel& c, int length, int samples) {
  // Processing writes a slot at every clock + j * period below 1, then takes
  // 1 off the clock, sample after sample: over n samples that is every
  // clock + j * period below n.
  const double span = samples - c.clock;
  const long long slots = span > 0.0 ? static_cast<long long>(std::ceil(span / c.period)) : 0;
  c.clock = c.clock + static_cast<double>(slots) * c.period - samples;
  const long long write = (c.write - slots) % length;
  c.write = static_cast<int>(write < 0 ? write + length : write);
}

void ModDelay::restVibrato(int samples) {
  if (length_ <= 0) return;
  advanceClock(left_, length_, samples);
}

void ModDelay::restFlanger(int samples) {
  if (length_ <= 0) return;
  advanceClock(left_, length_, samples);
  if (stereo_) advanceClock(right_, length_, samples);
}

void ModDelay::processVibrato(double* sample) {
  if (length_ <= 0) return;
  push(left_.inHist, left_.inFilter.process(*sample));
  clockChannel<false>(left_, 0.0, length_);
  *sample = output(left_, left_.clock, left_.invPeriod);
}

void ModDelay::processFlanger(Stereo* pair) {
  if (length_ <= 0) return;
  push(left_.inHist, left_.inFilter.process(pair->left));
  push(right_.inHist, right_.inFilter.process(pair->right));
  if (stereo_) {
    clockChannel<true>(left_, feedback_, length_);
    clockChannel<true>(right_, feedback_, length_);
    pair->left = output(left_, left_.clock, left_.invPeriod);
    pair->right = output(right_, right_.clock, right_.invPeriod);
  } else {
    clockBoth(left_, right_, feedback_, length_);
    pair->left = output(left_, left_.clock, left_.invPeriod);
    pair->right = output(right_, left_.clock, left_.invPeriod);
  }
}
