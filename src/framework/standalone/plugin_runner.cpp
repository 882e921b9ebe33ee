/*
 * Connects a PluginProcessor to an audio device. start prepares processing and points each output
 * channel at its own scratch buffer. midiIn filters incoming messages and forwards the rest.
 * render and renderInterleaved run one block and convert the double buffers into the device's
 * float buffers. Both renders go through renderTimed, which decides whether the period fits,
 * renders, copies and times the whole period for the load meter. Until start succeeds, every copy
 * writes silence.
 */
#include "framework/standalone/plugin_runner.h"

#include <algorithm>
#include <chrono>

#include "framework/standalone/audio_settings.h"

namespace qm::standalone {

namespace {
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kFirstSystemStatus = 0xF0;

// Data bytes that follow each channel status (0x8n..0xEn).
int dataBytes(uint8_t status) {
  // The high nibble is the message type, so 0x93 and 0x90 both give 9. The two listed types carry
  // one data byte; every other channel message carries two.
  const int type = status >> 4;
  return type == IMidiMsg::kProgramChange || type == IMidiMsg::kChannelAftertouch ? 1 : 2;
}
} // namespace

PluginRunner::PluginRunner(PluginProcessor& plug) : plug_(plug) {
  plug_.SetHostLink(this);
}

PluginRunner::~PluginRunner() {
  // The link is cleared only if it still points here, so a link set later by someone else survives
  // this runner.
  if (plug_.GetHostLink() == this) plug_.SetHostLink(nullptr);
}

bool PluginRunner::start(double sampleRate) {
  // On refusal started_ stays false and no buffers are assigned, so render keeps producing
  // silence.
  if (!plug_.SetupProcessing(64, sampleRate, kMaxFrames)) return false;
  const int nOut = plug_.NChannels(kOutput);
  // At least one slot is kept even for an instance with no outputs or inputs, so ProcessBlock
  // always gets a non-empty pointer array. Input slots stay null.
  channels_.assign(static_cast<size_t>(std::max(nOut, 1)), nullptr);
  inputs_.assign(static_cast<size_t>(std::max(plug_.NChannels(kInput), 1)), nullptr);
  for (int c = 0; c < nOut; ++c) {
    IChannelData* channel = plug_.GetChannel(kOutput, c);
    channel->mConnected = true;
    // channels_ caches these scratch pointers so the copy in render reads them without asking the
    // instance again.
    channel->mData = channel->mScratchBuf.data();
    channels_[static_cast<size_t>(c)] = channel->mData;
  }
  plug_.SetActive(true);
  plug_.SetProcessing(true);
  started_ = true;
  return true;
}

void PluginRunner::stop() {
  // Calling stop before start, or twice, does nothing. It switches off in the reverse order of
  // start.
  if (!started_) return;
  plug_.SetProcessing(false);
  plug_.SetActive(false);
  started_ = false;
}

void PluginRunner::midiIn(const uint8_t* bytes, int size, int frame) {
  if (!bytes || size <= 0) return;
  const uint8_t status = bytes[0];
  if (status == kSysExStart) {
    // SysEx skips the channel filter and goes through whole; a negative frame is clamped to 0.
    plug_.ProcessSysEx({std::max(frame, 0), bytes, size});
    return;
  }
  // Running status never reaches us from JACK or the sequencer; system
  // common and real-time messages mean nothing to the instrument.
  if (status < 0x80 || status >= kFirstSystemStatus) return;
  // Truncated messages are dropped: a 0x90 note needs 3 bytes, a one-data-byte type needs 2.
  if (size < 1 + dataBytes(status)) return;
  if (!passesChannel(status, midiChannel())) return;
  // Data bytes are masked to 7 bits, and a one-data-byte message gets 0 as its second value.
  const IMidiMsg msg(std::max(frame, 0), status, bytes[1] & 0x7F,
                     dataBytes(status) > 1 ? bytes[2] & 0x7F : 0);
  plug_.ProcessMidiMsg(msg);
  plug_.PushMidiMsgFromProcessor(msg);
}

void PluginRunner::renderChannels(int nFrames) {
  // Editor MIDI is processed before the block, so it takes effect in this period.
  plug_.ProcessMidiMsgsFromEditor();
  plug_.ProcessBlock(inputs_.data(), channels_.data(), nFrames);
  // The editor hears of learned controllers through the processor's ring;
  // there is no host to collect the block's copy of them.
  plug_.ClearHostParamChanges();
  // MIDI thru has no port to go to.
  IMidiQueue& out = plug_.GetMidiOutQueue();
  while (!out.Empty()) out.Remove();
  out.Flush(nFrames);
}

template <class Copy>
void PluginRunner::renderTimed(int nFrames, Copy copy) {
  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  // A period past kMaxFrames, for example 8192 frames, skips rendering; the copy then writes zeros
  // and the meter still records the period.
  const bool fits = started_ && nFrames > 0 && nFrames <= kMaxFrames;
  if (fits) renderChannels(nFrames);
  copy(fits);
  const std::chrono::duration<double> busy = Clock::now() - began;
  // The load is busy time over period length. For example, 256 frames at 48000 Hz is 5.33 ms, so 2
  // ms busy records 0.375. With nFrames 0 the period is 0 and record ignores it.
  meter_.record(busy.count(), nFrames / plug_.GetSampleRate());
}

void PluginRunner::render(float* const* outputs, int nOutputs, int nFrames) {
  renderTimed(nFrames, [&](bool fits) {
    const int nChannels = static_cast<int>(channels_.size());
    for (int c = 0; c < nOutputs; ++c) {
      float* out = outputs[c];
      if (!out || nFrames <= 0) continue;
      // Ports beyond the instance's channels get silence: a stereo instance on a 4-port device
      // leaves ports 2 and 3 at zero.
      if (!fits || c >= nChannels) {
        std::fill(out, out + nFrames, 0.0f);
        continue;
      }
      const double* in = channels_[static_cast<size_t>(c)];
      for (int i = 0; i < nFrames; ++i) out[i] = static_cast<float>(in[i]);
    }
  });
}

void PluginRunner::renderInterleaved(float* frames, int nChannels, int nFrames) {
  renderTimed(nFrames, [&](bool fits) {
    const int nRendered = static_cast<int>(channels_.size());
    for (int c = 0; c < nChannels; ++c) {
      // A null source means the whole channel column is written as 0.0f.
      const double* in = fits && c < nRendered ? channels_[static_cast<size_t>(c)] : nullptr;
      for (int i = 0; i < nFrames; ++i)
        frames[i * nChannels + c] = in ? static_cast<float>(in[i]) : 0.0f;
    }
  });
}

} // namespace qm::standalone
