#include "core/strings_chain.h"

#include "dsp/constants.h"
#include "dsp/pair_ops.h"

#include <algorithm>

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
  if (bowing_ && bowingEnvelope_.isOn()) {
    for (int i = 0; i < samples; ++i) {
      if (position + i == 0) continue;
      bowingEnvelope_.update();
      bowingEnvelope_.update();
    }
  }
}

Stereo StringsChain::process(double sum, int position) {
  const bool stepEnvelope = position > 0;
  const bool silent = sum == 0.0;
  if (rest_.skip(silent)) {
    rest(1, position);
    return {};
  }
  if (stepEnvelope && bowing_) bowingEnvelope_.update();

  double t = sum;
  if (vibratoOn_) vibrato_.processVibrato(&t);
  Stereo st{t, t};
  if (ensembleOn_) ensemble_.process(t, &st);
  st.left = eqLowL_.process(eqHighL_.process(st.left));
  if (stereo_) {
    st.right = eqLowR_.process(eqHighR_.process(st.right));
    if (bowing_) {
      if (stepEnvelope) bowingEnvelope_.update();
      const double g = bowingLevel_ * bowingEnvelope_.value();
      st.left += bowingFilterL_.process(st.left) * g;
      st.right += bowingFilterR_.process(st.right) * g;
    }
  } else {
    if (bowing_) {
      if (stepEnvelope) bowingEnvelope_.update();
      const double g = bowingLevel_ * bowingEnvelope_.value();
      st.left += bowingFilterL_.process(st.left) * g;
    }
    // Mono: both sides come from the left chain.
    st.right = st.left;
  }
  rest_.processed(silent, ChainRest::isQuiet(st.left) && ChainRest::isQuiet(st.right));
  return {st.left * level_.left, st.right * level_.right};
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

void StringsChain::processChunk(const double* sum, int position, int n, double* left,
                                double* right) {
  // The bowing envelope's steps first, in the order process() takes them:
  // nothing else reads it.
  double gain[kChunk];
  if (bowing_) {
    for (int i = 0; i < n; ++i) {
      if (position + i > 0) {
        bowingEnvelope_.update();
        bowingEnvelope_.update();
      }
      gain[i] = bowingLevel_ * bowingEnvelope_.value();
    }
  }

  std::copy(sum, sum + n, left);
  if (vibratoOn_) vibrato_.processVibratoRun(left, n);
  if (ensembleOn_)
    ensemble_.processRun(left, left, right, n);
  else
    std::copy(left, left + n, right);

  if (stereo_) {
    ShelfEQ::processPair(eqHighL_, eqHighR_, left, right, n);
    ShelfEQ::processPair(eqLowL_, eqLowR_, left, right, n);
    if (bowing_) {
      using dsp::Pair;
      const BiquadCoefficients<Pair> k =
          dsp::pairOf(bowingFilterL_.coefficients(), bowingFilterR_.coefficients());
      BiquadState<Pair> state = dsp::pairOf(bowingFilterL_.steps(), bowingFilterR_.steps());
      for (int i = 0; i < n; ++i) {
        const Pair x = dsp::pairOf(left[i], right[i]);
        const Pair y = x + dsp::biquadStep<dsp::PairOps>(k, state, EveryLane{}, x) * gain[i];
        left[i] = y[0];
        right[i] = y[1];
      }
      BiquadState<double> l = bowingFilterL_.steps(), r = bowingFilterR_.steps();
      dsp::split(state, l, r);
      bowingFilterL_.restore(l);
      bowingFilterR_.restore(r);
    }
  } else {
    eqHighL_.processRun(left, n);
    eqLowL_.processRun(left, n);
    if (bowing_) {
      BiquadState<double> state = bowingFilterL_.steps();
      const BiquadCoefficients<double> k = bowingFilterL_.coefficients();
      for (int i = 0; i < n; ++i)
        left[i] += dsp::biquadStep<dsp::ScalarOps>(k, state, EveryLane{}, left[i]) * gain[i];
      bowingFilterL_.restore(state);
    }
    // Mono: both sides come from the left chain.
    std::copy(left, left + n, right);
  }

  const Stereo level = level_;
  for (int i = 0; i < n; ++i) {
    rest_.processed(sum[i] == 0.0, ChainRest::isQuiet(left[i]) && ChainRest::isQuiet(right[i]));
    left[i] *= level.left;
    right[i] *= level.right;
  }
}
