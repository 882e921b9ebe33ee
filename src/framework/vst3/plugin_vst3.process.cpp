// The binding's audio side: bus arrangements, processing set-up and the
// process call with its parameter changes, MIDI and time information.
#include "framework/vst3/plugin_vst3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/vst3/vst3_midi.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace qm {

using namespace Steinberg;
using namespace Steinberg::Vst;

// ---------------------------------------------------------------- IAudioProcessor

tresult PLUGIN_API PluginVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) {
  // For the hosts identified as kHostArdour or kHostMixbus the request is answered with success
  // without looking at it, so the buses built earlier stay as they are.
  if (plug_->GetHost() == kHostArdour || plug_->GetHost() == kHostMixbus) return kResultOk;
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) {
    return kInvalidArgument;
  }
  // Both directions are marked unconnected before the count checks. Every call that gets past the
  // argument checks clears them, whether the arrangement is then refused or accepted.
  plug_->SetChannelsConnected(kInput, false);
  plug_->SetChannelsConnected(kOutput, false);
  if (numIns > plug_->MaxNBuses(kInput) || numOuts > plug_->MaxNBuses(kOutput)) return kResultFalse;

  std::vector<int> inCounts, outCounts;
  // Each arrangement becomes its channel count. For example, a host offering no inputs and one
  // stereo output gives inCounts {} and outCounts {2} for FindIOConfig to match.
  for (int32 i = 0; i < numIns; ++i) inCounts.push_back(SpeakerArr::getChannelCount(inputs[i]));
  for (int32 i = 0; i < numOuts; ++i) outCounts.push_back(SpeakerArr::getChannelCount(outputs[i]));
  const int configIdx = plug_->FindIOConfig(inCounts, outCounts);
  // A negative index means no I/O configuration matches these counts. The buses are then left
  // unbuilt and the host hears kResultFalse.
  if (configIdx < 0) return kResultFalse;
  buildAudioBuses(configIdx);
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::getBusArrangement(BusDirection dir, int32 index,
                                                 SpeakerArrangement& arr) {
  const std::vector<Bus>* list = busList(kAudio, dir);
  // busList may give null for a direction it does not know, so that is checked before the index
  // range.
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  arr = (*list)[static_cast<size_t>(index)].arrangement;
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::canProcessSampleSize(int32 size) {
  // Both sizes are accepted. The instrument always renders in double, and renderAudio copies the
  // result into 32-bit host buffers when the host asks for those.
  return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API PluginVST3::getLatencySamples() {
  // A negative latency from the instrument is reported as 0.
  return static_cast<uint32>(std::max(plug_->GetLatency(), 0));
}

uint32 PLUGIN_API PluginVST3::getTailSamples() {
  const int tail = plug_->GetTailSize();
  // kMaxInt32 from the instrument stands for an endless tail. Any other negative value is reported
  // as 0; for example, -5 becomes 0.
  if (tail == kMaxInt32) return kInfiniteTail;
  return static_cast<uint32>(std::max(tail, 0));
}

tresult PLUGIN_API PluginVST3::setupProcessing(ProcessSetup& setup) {
  // The host may hold its locks during setup, so anything the instrument asks of the host
  // meanwhile waits in the outbox until this guard is gone.
  HostCall call(*this);
  // An unknown sample size reaches SetupProcessing as 0 bits, and SetupProcessing decides whether
  // to refuse it.
  const int bits = setup.symbolicSampleSize == kSample32   ? 32
                   : setup.symbolicSampleSize == kSample64 ? 64
                                                           : 0;
  if (!plug_->SetupProcessing(bits, setup.sampleRate, setup.maxSamplesPerBlock))
    return kResultFalse;
  plug_->SetRenderingOffline(setup.processMode == kOffline);
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::setProcessing(TBool state) {
  HostCall call(*this);
  plug_->SetProcessing(state != 0);
  return kResultOk;
}

uint32 PLUGIN_API PluginVST3::getProcessContextRequirements() {
  using R = IProcessContextRequirements;
  // These are the context fields readTimeInfo reads: tempo, musical and bar position, cycle, time
  // signature and transport state.
  return R::kNeedProjectTimeMusic | R::kNeedBarPositionMusic | R::kNeedCycleMusic | R::kNeedTempo |
         R::kNeedTimeSignature | R::kNeedTransportState;
}

tresult PLUGIN_API PluginVST3::process(ProcessData& data) {
  // The steps run in this order: time and parameter changes first, so the MIDI and the render see
  // this block's values. The MIDI and parameter outputs come after the render, so what the block
  // produced goes back to the host in the same call.
  readTimeInfo(data);
  applyParameterChanges(data.inputParameterChanges);
  if (plug_->DoesMIDIIn()) {
    takeMidiInput(data.inputEvents);
    plug_->ProcessMidiMsgsFromEditor();
  }
  renderAudio(data);
  // A negative sample count is treated as 0 for the MIDI offsets.
  writeMidiOutput(data.outputEvents, std::max(data.numSamples, 0));
  writeParameterOutput(data.outputParameterChanges);
  return kResultOk;
}

void PluginVST3::readTimeInfo(const ProcessData& data) {
  // The offline flag is refreshed on every block, not only in setupProcessing.
  plug_->SetRenderingOffline(data.processMode == kOffline);
  const ProcessContext* context = data.processContext;
  if (!context) return;
  ITimeInfo info = plug_->GetTimeInfo();
  // Fields the host marks as missing keep their last value.
  if (context->state & ProcessContext::kTempoValid) info.mTempo = context->tempo;
  if (context->state & ProcessContext::kProjectTimeMusicValid) {
    info.mPPQPos = context->projectTimeMusic;
    // The sample position is set only together with valid musical time; otherwise it becomes -1.0
    // instead of keeping its last value.
    info.mSamplePos = static_cast<double>(context->projectTimeSamples);
  } else {
    info.mSamplePos = -1.0;
  }
  if (context->state & ProcessContext::kBarPositionValid) info.mLastBar = context->barPositionMusic;
  if (context->state & ProcessContext::kCycleValid) {
    info.mCycleStart = context->cycleStartMusic;
    info.mCycleEnd = context->cycleEndMusic;
  }
  // A time signature with a zero or negative part is ignored even when the host marks it valid;
  // for example, 0/4 keeps the previous signature.
  if ((context->state & ProcessContext::kTimeSigValid) && context->timeSigNumerator > 0 &&
      context->timeSigDenominator > 0) {
    info.mNumerator = context->timeSigNumerator;
    info.mDenominator = context->timeSigDenominator;
  }
  // The transport flags, unlike the other fields, are overwritten on every block that carries a
  // context.
  info.mTransportIsRunning = (context->state & ProcessContext::kPlaying) != 0;
  info.mTransportLoopEnabled = (context->state & ProcessContext::kCycleActive) != 0;
  plug_->SetTimeInfo(info);
}

void PluginVST3::applyParameterChanges(IParameterChanges* changes) {
  if (!changes) return;
  const int32 nQueues = changes->getParameterCount();
  const auto nParams = static_cast<ParamID>(plug_->NParams());
  for (int32 q = 0; q < nQueues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue) continue;
    const int32 nPoints = queue->getPointCount();
    if (nPoints <= 0) continue;
    int32 offset = 0;
    ParamValue value = 0.0;
    // Only the last point of each queue is applied. With points at offsets 0, 64 and 128, only the
    // value at 128 is used, at offset 128. A queue whose last point is NaN is skipped entirely.
    if (queue->getPoint(nPoints - 1, offset, value) != kResultOk || std::isnan(value)) continue;
    offset = std::max(offset, 0);
    const ParamID id = queue->getParameterId();

    // The bypass is on above 0.5; for example, 0.5 itself leaves it off.
    if (id == vst3::kBypassParamID) {
      plug_->SetBypassed(value > 0.5);
    } else if (id < nParams) {
      // The id is below NParams here, so it indexes an instrument parameter directly.
      plug_->GetParam(static_cast<int>(id))->SetNormalized(value);
      // The host's copy follows the automation it sent.
      if (vst3::HostParameter* param = params_.find(id)) param->setNormalized(value);
      plug_->OnParamChange(static_cast<int>(id), kHost, offset);
    } else if (id == vst3::kPresetParamID) {
      // The program selector is flagged as the program change, so hosts
      // deliver incoming MIDI program changes as changes of it.
      if (const vst3::VST3PresetParameter* preset = params_.preset()) {
        // preset->program turns the normalized selector value into a program number. That number
        // is delivered as a program-change message at the point's offset.
        const IMidiMsg msg = IMidiMsg::ProgramChange(preset->program(value), offset);
        plug_->ProcessMidiMsg(msg);
        plug_->PushMidiMsgFromProcessor(msg);
      }
    } else if (id > vst3::kPresetParamID) {
      IMidiMsg msg;
      // Ids above kPresetParamID go to midiFromControllerParam; ids it turns into no message are
      // dropped.
      if (vst3::midiFromControllerParam(id, value, offset, msg)) {
        plug_->ProcessMidiMsg(msg);
        plug_->PushMidiMsgFromProcessor(msg);
      }
    }
  }
}

void PluginVST3::takeMidiInput(IEventList* events) {
  if (!events) return;
  const int32 count = events->getEventCount();
  for (int32 i = 0; i < count; ++i) {
    Event event{};
    if (events->getEvent(i, event) != kResultOk) continue;
    if (event.type == Event::kDataEvent) {
      // SysEx goes through only with bytes present and a positive size, and its offset is clamped
      // to at least 0. Other data events are dropped.
      if (event.data.type == DataEvent::kMidiSysEx && event.data.bytes && event.data.size > 0) {
        plug_->ProcessSysEx(
            {std::max(event.sampleOffset, 0), event.data.bytes, static_cast<int>(event.data.size)});
      }
      continue;
    }
    IMidiMsg msg;
    // Events that midiFromEvent cannot convert are skipped.
    if (!vst3::midiFromEvent(event, msg)) continue;
    plug_->ProcessMidiMsg(msg);
    plug_->PushMidiMsgFromProcessor(msg);
  }
}

void PluginVST3::renderAudio(ProcessData& data) {
  const int nFrames = data.numSamples;
  if (nFrames <= 0) return; // a parameter flush: nothing to render
  const bool is32 = data.symbolicSampleSize == kSample32;
  const int nOut = plug_->NChannels(kOutput);
  const int scratchFrames = plug_->GetBlockSize();
  // GetBlockSize is the length of each channel's scratch buffer, which bounds how many frames can
  // be rendered.
  const bool fits = nFrames <= scratchFrames;

  // Every channel starts unconnected, writing into its scratch buffer.
  for (int c = 0; c < nOut; ++c) {
    IChannelData* channel = plug_->GetChannel(kOutput, c);
    channel->mConnected = false;
    channel->mData = channel->mScratchBuf.data();
    outputs32_[static_cast<size_t>(c)] = nullptr;
  }
  int first = 0;
  const auto nBuses =
      std::min<int32>(data.outputs ? data.numOutputs : 0, static_cast<int32>(audioOutputs_.size()));
  for (int32 b = 0; b < nBuses; ++b) {
    const AudioBusBuffers& bus = data.outputs[b];
    const int busChannels = audioOutputs_[static_cast<size_t>(b)].channels;
    // Channels are numbered flat across buses: bus b starts at the sum of the earlier buses'
    // declared counts. With two stereo buses, bus 1's channel 0 is instrument channel 2.
    for (int k = 0; k < busChannels && first + k < nOut; ++k) {
      // The host may give a bus fewer channels than it was declared with; the missing ones stay on
      // scratch.
      if (k >= bus.numChannels) break;
      IChannelData* channel = plug_->GetChannel(kOutput, first + k);
      // In 32-bit mode the channel keeps rendering into scratch and is copied out afterwards. In
      // 64-bit mode the host buffer becomes the render target.
      if (is32) {
        float* out = bus.channelBuffers32 ? bus.channelBuffers32[k] : nullptr;
        if (!out) continue;
        channel->mConnected = true;
        outputs32_[static_cast<size_t>(first + k)] = out;
      } else {
        double* out = bus.channelBuffers64 ? bus.channelBuffers64[k] : nullptr;
        if (!out) continue;
        channel->mConnected = true;
        channel->mData = out;
      }
    }
    // This advances by the declared channel count, not the host's numChannels, so the channel
    // numbering stays the same.
    first += busChannels;
  }
  // The flags are cleared on every host output, including any beyond audioOutputs_.
  for (int32 b = 0; b < (data.outputs ? data.numOutputs : 0); ++b) data.outputs[b].silenceFlags = 0;

  if (!fits) {
    // A block longer than the host promised: silence rather than write past
    // the scratch buffers.
    for (int c = 0; c < nOut; ++c) {
      IChannelData* channel = plug_->GetChannel(kOutput, c);
      if (!channel->mConnected) continue;
      // A non-null outputs32_ entry marks a 32-bit host buffer; otherwise mData is the connected
      // 64-bit host buffer.
      if (float* out = outputs32_[static_cast<size_t>(c)]) {
        std::fill(out, out + nFrames, 0.0f);
      } else {
        std::fill(channel->mData, channel->mData + nFrames, 0.0);
      }
    }
    return;
  }

  for (int c = 0; c < nOut; ++c) {
    IChannelData* channel = plug_->GetChannel(kOutput, c);
    // Every channel, including the unconnected scratch ones, is zeroed before rendering, so a
    // bypassed block comes out silent.
    std::fill(channel->mData, channel->mData + nFrames, 0.0);
    outputPtrs_[static_cast<size_t>(c)] = channel->mData;
  }
  // Bypassed, the outputs carry the inputs: there are none, so silence.
  if (!plug_->GetBypassed()) {
    plug_->ProcessBlock(inputPtrs_.data(), outputPtrs_.data(), nFrames);
  }
  if (is32) {
    for (int c = 0; c < nOut; ++c) {
      float* out = outputs32_[static_cast<size_t>(c)];
      if (!out) continue;
      const double* in = outputPtrs_[static_cast<size_t>(c)];
      // The rendered doubles are narrowed into the host's float buffer.
      for (int i = 0; i < nFrames; ++i) out[i] = static_cast<float>(in[i]);
    }
  }
}

void PluginVST3::writeMidiOutput(IEventList* events, int nFrames) {
  IMidiQueue& queue = plug_->GetMidiOutQueue();
  // Offsets are clamped into the block: with 256 frames the range is 0..255, and with 0 frames
  // everything goes to 0.
  const int lastOffset = std::max(nFrames - 1, 0);
  // The queue is drained on every block, even when the host gives no event list or the instrument
  // has no MIDI out, so messages do not build up.
  while (!queue.Empty()) {
    IMidiMsg msg = queue.Peek();
    queue.Remove();
    if (!events || !plug_->DoesMIDIOut()) continue;
    msg.mOffset = std::clamp(msg.mOffset, 0, lastOffset);
    Event event{};
    if (vst3::eventFromMidi(msg, event)) events->addEvent(event);
  }
  queue.Flush(nFrames);
}

// Values the instrument set itself during the block (a learned controller):
// the host records them from the block's output and its copies follow.
void PluginVST3::writeParameterOutput(IParameterChanges* changes) {
  const int n = plug_->NHostParamChanges();
  for (int i = 0; i < n; ++i) {
    const HostParamChange& change = plug_->GetHostParamChange(i);
    const auto id = static_cast<ParamID>(change.idx);
    // Our copy of the value is updated even when the host supplied no output list.
    if (vst3::HostParameter* param = params_.find(id)) param->setNormalized(change.normalized);
    if (!changes) continue;
    int32 queueIndex = 0;
    IParamValueQueue* queue = changes->addParameterData(id, queueIndex);
    int32 pointIndex = 0;
    if (queue) queue->addPoint(std::max(change.offset, 0), change.normalized, pointIndex);
  }
  // The list is cleared after it is written, so each change is reported only once.
  plug_->ClearHostParamChanges();
}

} // namespace qm
