#include "dsp/mod_delay.h"

#include "dsp/pair_ops.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPeriodSpan = ModDelay::kLongestPeriod - ModDelay::kShortestPeriod;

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
  processVibratoRun(sample, 1);
}

void ModDelay::processFlanger(Stereo* pair) {
  processFlangerRun(&pair->left, &pair->right, 1);
}

// A run's work on one channel (V = double) or on both side by side (V =
// Pair), its states in locals: loaded once, stored once.
template <class Ops>
struct ModDelay::RunState {
  using V = typename Ops::V;
  BiquadCoefficients<V> inK, outK;
  BiquadState<V> inS, outS;
  V inHist[kHistory], outHist[kHistory];
  int write;
  double clock;

  // Each sample: the input smoothed into the history, then the slots due
  // for it written (the read slot through the output smoothing, the
  // resampled input plus the clipped feedback), then the read resampled.
  template <bool kFeedback, class Read, class Store, class In, class Out>
  void run(Read read, Store store, In in, Out out, int n, double period, double invPeriod,
           double feedback, int length) {
    const V lowest = Ops::c(-kFeedbackClip), highest = Ops::c(kFeedbackClip);
    for (int i = 0; i < n; ++i) {
      push(inHist, dsp::biquadStep<Ops, EveryLane, true>(inK, inS, {}, in(i)));
      const Cubic<V> input = Cubic<V>::of(inHist);
      while (clock < 1.0) {
        write = write == 0 ? length - 1 : write - 1;
        const V y = dsp::biquadStep<Ops, EveryLane, true>(outK, outS, {}, read(write));
        push(outHist, y);
        V v = input.at(clock);
        // std::clamp's comparisons (max takes `lowest` where y < lowest, min
        // `highest` where highest < y), a not-a-number passing through.
        if constexpr (kFeedback) v += feedback * Ops::min(Ops::max(y, lowest), highest);
        store(write, v);
        clock += period;
      }
      clock -= 1.0;
      out(i, cubic(outHist, 1.0 - clock * invPeriod));
    }
  }
};

template <class Ops>
void ModDelay::load(RunState<Ops>& s, const Channel& c) {
  s.inK = c.inFilter.coefficients();
  s.inS = c.inFilter.steps();
  s.outK = c.outFilter.coefficients();
  s.outS = c.outFilter.steps();
  for (int i = 0; i < kHistory; ++i) {
    s.inHist[i] = c.inHist[i];
    s.outHist[i] = c.outHist[i];
  }
  s.write = c.write;
  s.clock = c.clock;
}

template <class Ops>
void ModDelay::store(const RunState<Ops>& s, Channel& c) {
  c.inFilter.restore(s.inS);
  c.outFilter.restore(s.outS);
  for (int i = 0; i < kHistory; ++i) {
    c.inHist[i] = s.inHist[i];
    c.outHist[i] = s.outHist[i];
  }
  c.write = s.write;
  c.clock = s.clock;
}

template <bool kFeedback>
void ModDelay::runChannel(Channel& c, double* samples, int n) {
  RunState<dsp::ChainOps> s;
  load(s, c);
  double* line = c.line.data();
  s.template run<kFeedback>(
      [line](int w) { return line[w]; }, [line](int w, double v) { line[w] = v; },
      [samples](int i) { return samples[i]; }, [samples](int i, double y) { samples[i] = y; }, n,
      c.period, c.invPeriod, feedback_, length_);
  store(s, c);
}

void ModDelay::processVibratoRun(double* samples, int n) {
  if (length_ <= 0) return;
  runChannel<false>(left_, samples, n);
}

void ModDelay::processFlangerRun(double* left, double* right, int n) {
  if (length_ <= 0) return;
  if (stereo_) {
    // Each channel on its own clock, feeding back only into itself.
    runChannel<true>(left_, left, n);
    runChannel<true>(right_, right, n);
    return;
  }
  // One clock, the left one, drives both lines at the same slot: the two
  // channels go side by side, left and right in one register.
  using dsp::Pair;
  using dsp::PairOps;
  RunState<PairOps> s;
  s.inK = dsp::pairOf(left_.inFilter.coefficients(), right_.inFilter.coefficients());
  s.inS = dsp::pairOf(left_.inFilter.steps(), right_.inFilter.steps());
  s.outK = dsp::pairOf(left_.outFilter.coefficients(), right_.outFilter.coefficients());
  s.outS = dsp::pairOf(left_.outFilter.steps(), right_.outFilter.steps());
  for (int i = 0; i < kHistory; ++i) {
    s.inHist[i] = dsp::pairOf(left_.inHist[i], right_.inHist[i]);
    s.outHist[i] = dsp::pairOf(left_.outHist[i], right_.outHist[i]);
  }
  s.write = left_.write;
  s.clock = left_.clock;
  double* lineL = left_.line.data();
  double* lineR = right_.line.data();
  s.template run<true>([lineL, lineR](int w) { return dsp::pairOf(lineL[w], lineR[w]); },
                       [lineL, lineR](int w, Pair v) {
                         lineL[w] = v[0];
                         lineR[w] = v[1];
                       },
                       [left, right](int i) { return dsp::pairOf(left[i], right[i]); },
                       [left, right](int i, Pair y) {
                         left[i] = y[0];
                         right[i] = y[1];
                       },
                       n, left_.period, left_.invPeriod, feedback_, length_);
  RunState<dsp::ChainOps> l, r;
  load(l, left_);
  load(r, right_);
  dsp::split(s.inS, l.inS, r.inS);
  dsp::split(s.outS, l.outS, r.outS);
  for (int i = 0; i < kHistory; ++i) {
    l.inHist[i] = s.inHist[i][0];
    r.inHist[i] = s.inHist[i][1];
    l.outHist[i] = s.outHist[i][0];
    r.outHist[i] = s.outHist[i][1];
  }
  l.write = s.write;
  l.clock = s.clock;
  store(l, left_);
  store(r, right_);
}
