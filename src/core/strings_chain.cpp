#include "core/strings_chain.h"

#include "dsp/constants.h"
#include "dsp/pair_ops.h"

#include <algorithm>
#include <cmath>

namespace {

// Bowing envelope times (fixed, in the envelope's own units) and filter Q.
constexpr double kBowingAttack = 0.35;
constexpr double kBowingDecay = 0.44;
constexpr double kBowingRelease = 0.44;
constexpr double kBowingQ = 0.8;
constexpr double kEQHighHz = 1800.0;
constexpr double kEQLowHz = 600.0;
constexpr double kVibratoSeconds = 0.002;
constexpr double kDelayLowPassHz = 8000.0;
constexpr double kEnsembleLFO1Hz = 6.26;
constexpr double kEnsembleLFO2Hz = 0.28;
constexpr double kEnsembleAmount = 0.015;

} // namespace

void StringsChain::setSampleRate(double rate) {
  rest_.setSampleRate(rate);
  bowingEnvelope_.setSampleRate(rate);
  bowingEnvelope_.setAttack(kBowingAttack);
  bowingEnvelope_.setDecay(kBowingDecay);
  bowingEnvelope_.setSustain(0.0);
  bowingEnvelope_.setRelease(kBowingRelease);

  for (BandPass* f : {&bowingFilterL_, &bowingFilterR_}) {
    f->setSampleRate(rate);
    f->setQ(kBowingQ);
  }
  for (ShelfEQ* eq : {&eqHighL_, &eqHighR_}) {
    eq->setSampleRate(rate);
    eq->setLowShelf(false);
    eq->setFrequency(kEQHighHz);
  }
  for (ShelfEQ* eq : {&eqLowL_, &eqLowR_}) {
    eq->setSampleRate(rate);
    eq->setLowShelf(true);
    eq->setFrequency(kEQLowHz);
  }

  vibrato_.init(rate, kVibratoSeconds);
  vibrato_.setManual(0.5);
  vibrato_.setLPFreq(kDelayLowPassHz);

  vibratoDelay_.setSampleRate(dsp::kControlBlocksPerSecond);
  vibratoDelay_.setAttack(0.0);
  vibratoDelay_.setSustain(0.0);
  vibratoDelay_.setRelease(0.0);

  ensemble_.setSampleRate(rate);
  ensemble_.setLFO1Speed(kEnsembleLFO1Hz);
  ensemble_.setLFO2Speed(kEnsembleLFO2Hz);
  for (int tap = 0; tap < 3; ++tap) ensemble_.setAmount(tap, kEnsembleAmount);
}

void StringsChain::controlStep(bool playing) {
  bowingEnvelope_.update();
  if (!playing) return;
  if (vibratoOn_) {
    vibratoDelay_.update();
    vibrato_.setIntensity((1.0 - vibratoDelay_.value()) * vibratoIntensity_);
    vibrato_.update();
  }
  if (ensembleOn_) ensemble_.update();
}

void StringsChain::rest(int samples, int position) {
  // The modulated delays keep their clocks and the bowing envelope takes
  // its two steps a sample all the same.
  if (vibratoOn_) vibrato_.restVibrato(samples);
  if (ensembleOn_) ensemble_.rest(samples);
  if (bowing_ && bowingEnvelope_.isOn() &&
      !dsp::envelopeSettled<dsp::ScalarOps>(bowingEnvelope_.steps())) {
    for (int i = 0; i < samples; ++i) {
      if (position + i == 0) continue;
      bowingEnvelope_.update();
      bowingEnvelope_.update();
    }
  }
}

Stereo StringsChain::process(double sum, int position) {
  if (rest_.skip(sum == 0.0)) {
    rest(1, position);
    return {};
  }
  Stereo out;
  processChunk(&sum, position, 1, &out.left, &out.right);
  return out;
}

void StringsChain::processRun(const double* sum, int position, int n, double* left, double* right) {
  if (!rest_.awakeFor(n)) {
    for (int i = 0; i < n; ++i) {
      const Stereo st = process(sum[i], position + i);
      left[i] = st.left;
      right[i] = st.right;
    }
    return;
  }
  for (int start = 0; start < n; start += kChunk)
    processChunk(sum + start, position + start, std::min(kChunk, n - start), left + start,
                 right + start);
}

namespace {

// The equaliser's two shelves and the bowing filter of one side (V = double)
// or of both side by side (dsp::Pair), held in registers across a run. The
// three stages go in one loop, so that the processor overlaps their
// recursions.
template <class Ops>
struct ToneStages {
  using V = typename Ops::V;
  ShelfCoefficients<V> high, low;
  BiquadState<V> highState, lowState;
  BiquadCoefficients<V> bowing;
  BiquadState<V> bowingState;

  template <bool kBowing, bool kTinyGain, class In, class Out>
  void run(const double* gain, int n, In in, Out out) {
    for (int i = 0; i < n; ++i) {
      V x = in(i);
      x = ShelfEQ::step<Ops>(high, highState, x);
      x = ShelfEQ::step<Ops>(low, lowState, x);
      if constexpr (kBowing) {
        const V y = dsp::biquadStep<Ops, EveryLane, true>(bowing, bowingState, {}, x);
        // A gain below the smallest normal number (an envelope that has sunk
        // to its last denormal step) times a y below 2^50 adds less than half
        // a unit in the last place to an x of at least 2^-900: the sum is x,
        // to the bit, without the slow denormal arithmetic. (x and y are
        // finite: the steps zero what is not.)
        if (!kTinyGain ||
            Ops::any(Ops::either(Ops::abs(y) >= Ops::c(0x1p50), Ops::abs(x) < Ops::c(0x1p-900))))
          x = x + y * gain[i];
      }
      out(i, x);
    }
  }
};

} // namespace

void StringsChain::processChunk(const double* sum, int position, int n, double* left,
                                double* right) {
  // The bowing envelope's steps first, in the order of the stages: nothing
  // else reads it. A settled envelope (sample_steps.h) would not move.
  double gain[kChunk];
  bool tinyGain = false;
  if (bowing_) {
    if (dsp::envelopeSettled<dsp::ScalarOps>(bowingEnvelope_.steps())) {
      std::fill(gain, gain + n, bowingLevel_ * bowingEnvelope_.value());
    } else {
      // Its state in registers for the run: each step waits for the last.
      EnvelopeState<double> envelope = bowingEnvelope_.steps();
      const double level = bowingLevel_;
      for (int i = 0; i < n; ++i) {
        if (position + i > 0) {
          dsp::envelopeStep<dsp::ScalarOps>(envelope);
          dsp::envelopeStep<dsp::ScalarOps>(envelope);
        }
        gain[i] = level * envelope.value;
      }
      bowingEnvelope_.restore(envelope);
    }
    tinyGain = std::all_of(gain, gain + n, [](double g) { return std::abs(g) < 0x1p-1022; });
  }

  std::copy(sum, sum + n, left);
  if (vibratoOn_) vibrato_.processVibratoRun(left, n);
  if (ensembleOn_)
    ensemble_.processRun(left, left, right, n);
  else
    std::copy(left, left + n, right);

  // The last stages in one pass with the level and the rest's count.
  const Stereo level = level_;
  auto tone = [&](auto& stages, auto in, auto out) {
    if (!bowing_)
      stages.template run<false, false>(gain, n, in, out);
    else if (tinyGain)
      stages.template run<true, true>(gain, n, in, out);
    else
      stages.template run<true, false>(gain, n, in, out);
  };
  if (stereo_) {
    using dsp::Pair;
    using dsp::pairOf;
    ToneStages<dsp::PairOps> stages{
        pairOf(eqHighL_.coefficients(), eqHighR_.coefficients()),
        pairOf(eqLowL_.coefficients(), eqLowR_.coefficients()),
        pairOf(eqHighL_.state(), eqHighR_.state()),
        pairOf(eqLowL_.state(), eqLowR_.state()),
        pairOf(bowingFilterL_.coefficients(), bowingFilterR_.coefficients()),
        pairOf(bowingFilterL_.steps(), bowingFilterR_.steps())};
    tone(
        stages, [&](int i) { return pairOf(left[i], right[i]); },
        [&](int i, Pair y) {
          rest_.processed(sum[i] == 0.0, ChainRest::isQuiet(y[0]) && ChainRest::isQuiet(y[1]));
          const Pair out = y * pairOf(level.left, level.right);
          left[i] = out[0];
          right[i] = out[1];
        });
    BiquadState<double> l = eqHighL_.state(), r = eqHighR_.state();
    dsp::split(stages.highState, l, r);
    eqHighL_.restore(l);
    eqHighR_.restore(r);
    dsp::split(stages.lowState, l, r);
    eqLowL_.restore(l);
    eqLowR_.restore(r);
    BiquadState<double> bl = bowingFilterL_.steps(), br = bowingFilterR_.steps();
    dsp::split(stages.bowingState, bl, br);
    bowingFilterL_.restore(bl);
    bowingFilterR_.restore(br);
  } else {
    ToneStages<dsp::ChainOps> stages{
        eqHighL_.coefficients(), eqLowL_.coefficients(),        eqHighL_.state(),
        eqLowL_.state(),         bowingFilterL_.coefficients(), bowingFilterL_.steps()};
    // Mono: both sides come from the left chain.
    tone(
        stages, [&](int i) { return left[i]; },
        [&](int i, double y) {
          rest_.processed(sum[i] == 0.0, ChainRest::isQuiet(y));
          left[i] = y * level.left;
          right[i] = y * level.right;
        });
    eqHighL_.restore(stages.highState);
    eqLowL_.restore(stages.lowState);
    bowingFilterL_.restore(stages.bowingState);
  }
}
