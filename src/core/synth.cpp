#include "core/synth.h"

#include "core/param_ids.h"
#include "dsp/constants.h"

Synth::Synth(const qm::Config& config)
    : qm::PluginProcessor(config), midiLearn_(config_.file.settings, kNumParams) {}

Synth::~Synth() = default;

void Synth::OnReset() {
  midiQueue.Resize(GetBlockSize());
  controlBlockSize = static_cast<int>(GetSampleRate()) / dsp::kControlBlocksPerSecond;
  controlBlockLeft = 0;
}

// The host activates outside processing, so every value applies at once.
void Synth::OnActivate(bool active) {
  if (!active) return;
  OnParamReset(qm::kHost);
  ApplyParamChanges();
}

void Synth::OnParamChange(int paramIdx, qm::EParamSource source, int sampleOffset) {
  midiLearn_.parameterChanged(paramIdx);
  qm::PluginProcessor::OnParamChange(paramIdx, source, sampleOffset);
}

void Synth::applyMidiController(int controller, int value, int sampleOffset) {
  constexpr double kMidiValueMax = 127.0;
  const int param = settings().controller(controller);
  if (param < 0 || param >= kNumParams) return;
  qm::IParam* target = GetParam(param);
  if (!target) return;
  const double normalized = value / kMidiValueMax;
  // A controller resent at the same position must not spam the host.
  if (target->GetNormalized() == normalized) return;
  target->SetNormalized(normalized);
  OnParamChange(param);
  SendParamChangeFromProcessor(param, target->GetNormalized(), sampleOffset);
}
