#include "core/synth.h"

#include "core/param_ids.h"
#include "dsp/constants.h"

Synth::Synth(const qm::Config& config)
    : qm::PluginProcessor(config), midiLearn_(config_.file.settings, kNumParams),
      paramDueAt_(kNumParams, -1) {}

Synth::~Synth() = default;

void Synth::OnReset() {
  midiQueue.Resize(GetBlockSize());
  controlBlockSize = static_cast<int>(GetSampleRate()) / dsp::kControlBlocksPerSecond;
  controlBlockLeft = 0;
  controlBlocksStarted_ = 0;
  // Timed changes still waiting apply with the next block.
  for (int idx = 0; idx < kNumParams && paramsDue_ > 0; ++idx) {
    if (paramDueAt_[static_cast<size_t>(idx)] < 0) continue;
    paramDueAt_[static_cast<size_t>(idx)] = -1;
    --paramsDue_;
    qm::PluginProcessor::OnParamChange(idx, qm::kHost, -1);
  }
}

// The host activates outside processing, so every value applies at once.
void Synth::OnActivate(bool active) {
  if (!active) return;
  OnParamReset(qm::kHost);
  ApplyParamChanges();
}

void Synth::OnParamChange(int paramIdx, qm::EParamSource source, int sampleOffset) {
  midiLearn_.parameterChanged(paramIdx);
  // Only the host's process call times a change (audio thread); one without
  // a control-block grid (below 1000 Hz) applies with the next block.
  if (sampleOffset < 0 || controlBlockSize <= 0 || paramIdx < 0 || paramIdx >= kNumParams) {
    qm::PluginProcessor::OnParamChange(paramIdx, source, sampleOffset);
    return;
  }
  const int wait = roundUpToControlBlock(fromNextControlBlock(sampleOffset));
  std::int64_t& due = paramDueAt_[static_cast<size_t>(paramIdx)];
  if (due < 0) ++paramsDue_;
  due = controlBlocksStarted_ + wait / controlBlockSize;
}

int Synth::roundUpToControlBlock(int fromNext) const {
  if (fromNext <= 0 || controlBlockSize <= 0) return 0;
  return (fromNext + controlBlockSize - 1) / controlBlockSize * controlBlockSize;
}

void Synth::startControlBlock() {
  for (int idx = 0; idx < kNumParams && paramsDue_ > 0; ++idx) {
    std::int64_t& due = paramDueAt_[static_cast<size_t>(idx)];
    if (due < 0 || due > controlBlocksStarted_) continue;
    due = -1;
    --paramsDue_;
    OnParamChange(idx);
  }
  ++controlBlocksStarted_;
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
