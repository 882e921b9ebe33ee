/*
 * Builds the framework's description of the instrument, then constructs the instance with its
 * labels, configuration, parameters, editor and programs, in that order. It also re-applies the
 * sample rate on reset. Each reset clears the note assigner, but only a changed rate also resets
 * the controllers and reaches the modulation, the chains and the voices.
 */
#include "core/halvora.h"

#include "core/chain_rest.h"
#include "core/parameter_table.h"
#include "dsp/eg.h"
#include "identity/product.h"
#include "platform/paths.h"

#include <algorithm>
#include <mutex>

qm::Config halvoraConfig() {
  qm::Config config;
  config.nParams = kNumParams;
  config.nPresets = 64;
  config.channelIOStr = " 0-2 0-2.2 0-2.2.2 0-2.2.2.2";
  halvora::describeProduct(config);
  config.latency = 0;
  config.plugDoesMidiIn = true;
  config.plugDoesMidiOut = true;
  config.plugDoesMPE = true;
  config.plugDoesChunks = true;
  config.plugType = qm::kPlugTypeInstrument;
  config.plugHostResize = false;
  return config;
}

Halvora::Halvora() : Synth(halvoraConfig()) {
  for (int ch = 0; ch < kNumOutputs; ++ch) SetChannelLabel(qm::kOutput, ch, kChannelLabels[ch]);
  loadConfig();
  initParameters();
  createGraphics();
  initAllPrograms();
}

bool Halvora::initAllPrograms() {
  return programStore.initAllPrograms(configFile().settings.startupBankPath,
                                      platform::resourceFolder(kVst3BundleName));
}

Halvora::~Halvora() = default;

void Halvora::initParameters() {
  declareParameters(*this);
}

void Halvora::OnReset() {
  Synth::OnReset();
  const double rate = GetSampleRate();
  // appliedSampleRate starts at -1.0, so the first reset always counts as a new rate.
  const bool newRate = rate != appliedSampleRate;
  notes.reset(newRate);
  if (!newRate) return;
  appliedSampleRate = rate;

  modulation.resetControllers();
  modulation.setSampleRate();
  brass.setSampleRate(rate);
  strings.setSampleRate(rate);
  flanger.setSampleRate(rate);
  // The voices are handed the address of the PWM LFO's output, which every VCO 1 reads.
  voices.setSampleRate(rate, modulation.pwmSource());
}

double Halvora::tailSeconds() const {
  double release = 0.0;
  // The result is the longest of the three release segments, in seconds, plus the settle time.
  for (int param : {kVCARelease, kBrassRelease, kStringsRelease})
    release = std::max(release, EG::segmentSeconds(GetParam(param)->Value()));
  // The delay lines and filters of the Strings chain and the flanger ring
  // on until they settle.
  return release + ChainRest::kSettleSeconds;
}
