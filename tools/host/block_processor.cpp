/*
 * Drives a plug-in instance's processor one block at a time, the way a host does. The constructor
 * sizes 64- and 32-bit buffers for every audio bus and sets up a 4/4 transport at 120 BPM that
 * starts out playing. Callers queue parameter changes and events with the add methods, then call
 * process, or flushParameters for a call without buffers, and read the results through the output
 * accessors. run checks the queued offsets against the block, clears the part of the outputs a
 * block can have written, and calls the processor under the instance's call lock. It then discards
 * the queued input and advances the transport, so whatever is queued belongs only to the next
 * process or flush call.
 */
#include "host/block_processor.h"

#include <algorithm>
#include <cmath>

#include "host/tresult_text.h"

namespace vst3host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
constexpr double kDefaultTempo = 120.0;
constexpr double kQuarterNotesPerWhole = 4.0;
} // namespace

// settings_ is copied once here. The block size and sample size that allocate, process and run
// rely on come from this copy.
BlockProcessor::BlockProcessor(Instance& instance)
    : instance_(instance), settings_(instance.processSettings()),
      inputChanges_(makeHostObject<ParameterChanges>()),
      outputChanges_(makeHostObject<ParameterChanges>()), inputEvents_(makeHostObject<EventList>()),
      outputEvents_(makeHostObject<EventList>()) {
  allocate(inputs_, instance.buses(kAudio, kInput));
  allocate(outputs_, instance.buses(kAudio, kOutput));
  inputBuffers_.resize(inputs_.size());
  outputBuffers_.resize(outputs_.size());

  // The transport reports tempo, time signature, musical time, bar position and continuous time as
  // valid, and it starts out playing.
  context_.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                   ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid |
                   ProcessContext::kContTimeValid | ProcessContext::kPlaying;
  context_.sampleRate = settings_.sampleRate;
  context_.tempo = kDefaultTempo;
  context_.timeSigNumerator = 4;
  context_.timeSigDenominator = 4;
}

// Each channel gets storage in both sample sizes, but run attaches only the one that matches
// settings_.sampleSize. The pointer arrays point into these inner vectors, and later code only
// overwrites their contents, so the pointers stay valid.
void BlockProcessor::allocate(std::vector<Bus>& buses, const std::vector<BusDescription>& layout) {
  // Every bus gets buffers, active or not: plug-ins may touch them all.
  const auto frames = static_cast<size_t>(settings_.maxBlockSize);
  buses.resize(layout.size());
  for (size_t b = 0; b < layout.size(); ++b) {
    Bus& bus = buses[b];
    // A negative channel count is treated as 0, which gives a bus with no channels and no
    // pointers.
    const auto channels = static_cast<size_t>(std::max(layout[b].channelCount, 0));
    bus.samples64.assign(channels, std::vector<double>(frames, 0.0));
    bus.samples32.assign(channels, std::vector<float>(frames, 0.0f));
    for (size_t c = 0; c < channels; ++c) {
      bus.pointers64.push_back(bus.samples64[c].data());
      bus.pointers32.push_back(bus.samples32[c].data());
    }
  }
}

// A bus out of range reports 0 channels, so output64 and output32 return an empty span for it.
int32 BlockProcessor::outputChannelCount(int32 bus) const {
  if (bus < 0 || bus >= outputBusCount()) return 0;
  return static_cast<int32>(outputs_[static_cast<size_t>(bus)].samples64.size());
}

std::span<const double> BlockProcessor::output64(int32 bus, int32 channel) const {
  // The span covers the whole maxBlockSize buffer, not only the samples of the last block; run
  // zeroes the frames a smaller block leaves unwritten.
  if (channel < 0 || channel >= outputChannelCount(bus)) return {};
  return outputs_[static_cast<size_t>(bus)].samples64[static_cast<size_t>(channel)];
}

std::span<const float> BlockProcessor::output32(int32 bus, int32 channel) const {
  if (channel < 0 || channel >= outputChannelCount(bus)) return {};
  return outputs_[static_cast<size_t>(bus)].samples32[static_cast<size_t>(channel)];
}

// Inputs are writable so a caller can fill them before process; run attaches them but does not
// clear them. A bad bus or channel gives an empty span.
std::span<double> BlockProcessor::input64(int32 bus, int32 channel) {
  if (bus < 0 || bus >= static_cast<int32>(inputs_.size())) return {};
  auto& channels = inputs_[static_cast<size_t>(bus)].samples64;
  if (channel < 0 || channel >= static_cast<int32>(channels.size())) return {};
  return channels[static_cast<size_t>(channel)];
}

std::span<float> BlockProcessor::input32(int32 bus, int32 channel) {
  if (bus < 0 || bus >= static_cast<int32>(inputs_.size())) return {};
  auto& channels = inputs_[static_cast<size_t>(bus)].samples32;
  if (channel < 0 || channel >= static_cast<int32>(channels.size())) return {};
  return channels[static_cast<size_t>(channel)];
}

// The queue's answer is passed straight back; addMidiController treats false as an out-of-range
// value.
bool BlockProcessor::addParameterChange(ParamID id, int32 sampleOffset, double normalized) {
  return inputChanges_->add(id, sampleOffset, normalized);
}

void BlockProcessor::addNoteOn(int32 sampleOffset, int16 channel, int16 pitch, float velocity,
                               int32 noteId, int32 bus) {
  Event e{};
  e.busIndex = bus;
  e.sampleOffset = sampleOffset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  // Velocities are clamped to 0..1, so 1.2 is sent as 1.
  e.noteOn.velocity = std::clamp(velocity, 0.0f, 1.0f);
  e.noteOn.noteId = noteId;
  inputEvents_->add(e);
}

void BlockProcessor::addNoteOff(int32 sampleOffset, int16 channel, int16 pitch, float velocity,
                                int32 noteId, int32 bus) {
  Event e{};
  e.busIndex = bus;
  e.sampleOffset = sampleOffset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = channel;
  e.noteOff.pitch = pitch;
  e.noteOff.velocity = std::clamp(velocity, 0.0f, 1.0f);
  e.noteOff.noteId = noteId;
  inputEvents_->add(e);
}

Status BlockProcessor::addMidiController(int32 sampleOffset, int16 channel, CtrlNumber controller,
                                         double normalized, int32 bus) {
  // The controller reaches the plug-in only as a parameter change, through the instance's MIDI
  // assignment. With no assignment, that status is returned and nothing is queued.
  Result<ParamID> id = instance_.midiControllerAssignment(bus, channel, controller);
  if (!id) return id.status();
  if (!addParameterChange(*id, sampleOffset, normalized)) {
    return Status::fail("controller value " + std::to_string(normalized) + " at sample " +
                        std::to_string(sampleOffset) + " is out of range");
  }
  return Status::ok();
}

// The event goes into the input list, even though its type is the legacy MIDI CC out event.
void BlockProcessor::addLegacyMidiEvent(int32 sampleOffset, int8 channel, uint8 controlNumber,
                                        int8 value, int8 value2, int32 bus) {
  Event e{};
  e.busIndex = bus;
  e.sampleOffset = sampleOffset;
  e.type = Event::kLegacyMIDICCOutEvent;
  e.midiCCOut.channel = channel;
  e.midiCCOut.controlNumber = controlNumber;
  e.midiCCOut.value = value;
  e.midiCCOut.value2 = value2;
  inputEvents_->add(e);
}

// The playing flag only decides whether advanceContext moves project time and bar position.
void BlockProcessor::setPlaying(bool playing) {
  if (playing) {
    context_.state |= ProcessContext::kPlaying;
  } else {
    context_.state &= ~static_cast<uint32>(ProcessContext::kPlaying);
  }
}

// For parameter points only the upper bound is checked, while events are also refused below 0. For
// a 256-sample block, offsets 0..255 pass; a flush of 0 samples allows only offset 0.
Status BlockProcessor::checkOffsets(int32 numSamples) const {
  // A zero-sample block still admits offset 0.
  const int32 last = std::max(numSamples - 1, 0);
  for (int32 q = 0; q < inputChanges_->count(); ++q) {
    const ParameterValueQueue& queue = inputChanges_->queue(q);
    for (const ParameterPoint& p : queue.points()) {
      if (p.sampleOffset > last) {
        return Status::fail("parameter " + std::to_string(queue.id()) + " changes at sample " +
                            std::to_string(p.sampleOffset) + ", outside a block of " +
                            std::to_string(numSamples));
      }
    }
  }
  for (const Event& e : inputEvents_->events()) {
    if (e.sampleOffset < 0 || e.sampleOffset > last) {
      return Status::fail("event at sample " + std::to_string(e.sampleOffset) +
                          " is outside a block of " + std::to_string(numSamples));
    }
  }
  return Status::ok();
}

Status BlockProcessor::process(int32 numSamples) {
  // Only process enforces 1..maxBlockSize. The zero-sample path is reachable only through
  // flushParameters.
  if (numSamples <= 0 || numSamples > settings_.maxBlockSize) {
    return Status::fail("process: " + std::to_string(numSamples) + " samples is not in 1.." +
                        std::to_string(settings_.maxBlockSize));
  }
  return run(numSamples, true);
}

// Lets queued parameter changes reach the processor without audio. Because the block has zero
// samples, every queued event must sit at offset 0.
Status BlockProcessor::flushParameters() {
  return run(0, false);
}

Status BlockProcessor::run(int32 numSamples, bool withBuffers) {
  // On this early return, or when checkOffsets fails, the queued input is kept, because the
  // clearing happens only after the processor call.
  if (!instance_.isProcessing()) return Status::fail("process: processing is not switched on");
  if (Status s = checkOffsets(numSamples); !s) return s;
  inputEvents_->sortByOffset();
  // Output events and changes from the previous block are cleared here, at the start of the next
  // call, so they stay readable between calls.
  outputEvents_->clear();
  outputChanges_->clear();

  const bool is64 = settings_.sampleSize == kSample64;
  // Outputs start each block silent. Only the samples a block can have
  // written need clearing, in the sample size in use: clearing whole
  // buffers of the largest block made a small block cost the host more
  // than the plug-in.
  const auto dirty = static_cast<size_t>(std::max(writtenFrames_, numSamples));
  auto attach = [&](std::vector<Bus>& buses, std::vector<AudioBusBuffers>& buffers, bool clear) {
    for (size_t b = 0; b < buses.size(); ++b) {
      Bus& bus = buses[b];
      // The channel count comes from pointers64, which holds one pointer per channel, just as
      // pointers32 does.
      buffers[b].numChannels = static_cast<int32>(bus.pointers64.size());
      buffers[b].silenceFlags = 0;
      if (is64) {
        buffers[b].channelBuffers64 = bus.pointers64.data();
      } else {
        buffers[b].channelBuffers32 = bus.pointers32.data();
      }
      if (!clear) continue;
      if (is64)
        for (auto& channel : bus.samples64) std::fill_n(channel.begin(), dirty, 0.0);
      else
        for (auto& channel : bus.samples32) std::fill_n(channel.begin(), dirty, 0.0f);
    }
  };

  ProcessData data;
  data.processMode = settings_.mode;
  data.symbolicSampleSize = settings_.sampleSize;
  data.numSamples = numSamples;
  // A flush leaves the input and output buffer fields at ProcessData's defaults, so the processor
  // sees no audio buses.
  if (withBuffers) {
    attach(inputs_, inputBuffers_, false);
    attach(outputs_, outputBuffers_, true);
    writtenFrames_ = numSamples;
    data.numInputs = static_cast<int32>(inputBuffers_.size());
    data.numOutputs = static_cast<int32>(outputBuffers_.size());
    data.inputs = inputBuffers_.empty() ? nullptr : inputBuffers_.data();
    data.outputs = outputBuffers_.empty() ? nullptr : outputBuffers_.data();
  }
  data.inputParameterChanges = inputChanges_.get();
  data.outputParameterChanges = outputChanges_.get();
  data.inputEvents = inputEvents_.get();
  data.outputEvents = outputEvents_.get();
  data.processContext = &context_;

  tresult r = kResultOk;
  {
    // The lock is held only for the processor call itself, not while buffers are prepared or the
    // transport advances.
    CallLock::Scope held(instance_.callLock());
    r = instance_.processor()->process(data);
  }
  // The block happened either way: its input is spent.
  inputChanges_->clear();
  inputEvents_->clear();
  // A flush neither moves the transport nor counts as a block.
  if (numSamples > 0) {
    advanceContext(numSamples);
    ++blocks_;
  }
  // A failed process call has still consumed its input and advanced time before this failure is
  // returned.
  if (r != kResultOk) return Status::fail(callFailed("process", r));
  return Status::ok();
}

// Continuous time always advances, while project time and bar position advance only while playing.
void BlockProcessor::advanceContext(int32 numSamples) {
  context_.continousTimeSamples += numSamples;
  if ((context_.state & ProcessContext::kPlaying) == 0) return;
  context_.projectTimeSamples += numSamples;
  // Musical time is counted in quarter notes: 48000 samples at 48 kHz and 120 BPM add 2.
  context_.projectTimeMusic += numSamples / context_.sampleRate * context_.tempo / 60.0;
  const double quarterNotesPerBar =
      context_.timeSigDenominator > 0
          ? context_.timeSigNumerator * kQuarterNotesPerWhole / context_.timeSigDenominator
          : kQuarterNotesPerWhole;
  // This is the start of the current bar: in 4/4 a bar is 4 quarters, so a musical time of 9.5
  // gives 8.
  context_.barPositionMusic =
      std::floor(context_.projectTimeMusic / quarterNotesPerBar) * quarterNotesPerBar;
}

} // namespace vst3host
