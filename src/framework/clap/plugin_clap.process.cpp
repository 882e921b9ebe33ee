// The binding's audio side: process with its note, MIDI and parameter
// events, the transport, MIDI thru and the edits on their way to the host,
// and params flush. Nothing here allocates, locks or calls the host.
#include <algorithm>
#include <cmath>

#include "framework/clap/plugin_clap.h"

namespace qm::clap {

namespace {

// True only for a core-space parameter value large enough to be read as one; process cuts its
// slices at these, and flush applies nothing else.
bool isParamValue(const EventHeader& header) {
  return header.spaceId == kCoreEventSpace && header.type == kEventParamValue &&
         header.size >= sizeof(EventParamValue);
}

// The note event's message; false for a note we cannot express in MIDI.
bool midiFromNote(const EventNote& note, int offset, IMidiMsg& msg) {
  // Keys outside 0..127 have no MIDI note number, so the event is dropped; a channel outside 0..15
  // falls back to channel 0.
  if (note.key < 0 || note.key > 127) return false;
  const int channel = note.channel >= 0 && note.channel < 16 ? note.channel : 0;
  if (note.header.type == kEventNoteOn) {
    // The status is 0x90 or 0x80 ORed with the channel, e.g. a note on channel 3 gives 0x93.
    msg = IMidiMsg(offset, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note.key),
                   MidiNoteVelocity(note.velocity));
  } else {
    // A choke ends the note as a release does: the voice's own release is
    // the instrument's only way to stop.
    msg = IMidiMsg(offset, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(note.key),
                   MidiDataByte(note.velocity));
  }
  return true;
}

} // namespace

void PluginClap::readTransport(const EventTransport* transport) {
  // Starts from the processor's current time info, so a field whose flag is clear keeps its
  // earlier value; only the sample position is reset, to -1, when no seconds timeline comes. A
  // null transport changes nothing.
  if (!transport) return;
  ITimeInfo info = plug_->GetTimeInfo();
  if (transport->flags & kTransportHasTempo) info.mTempo = transport->tempo;
  if (transport->flags & kTransportHasBeatsTimeline) {
    // Beat times are fixed point: dividing by kBeatTimeFactor gives beats as a double.
    info.mPPQPos = static_cast<double>(transport->songPosBeats) / kBeatTimeFactor;
    info.mLastBar = static_cast<double>(transport->barStart) / kBeatTimeFactor;
    info.mCycleStart = static_cast<double>(transport->loopStartBeats) / kBeatTimeFactor;
    info.mCycleEnd = static_cast<double>(transport->loopEndBeats) / kBeatTimeFactor;
  }
  if (transport->flags & kTransportHasSecondsTimeline) {
    // Seconds are fixed point as well; seconds times the sample rate, floored, is the sample
    // position, e.g. 2.5 s at 48000 Hz gives 120000.
    info.mSamplePos = std::floor(static_cast<double>(transport->songPosSeconds) / kSecTimeFactor *
                                 plug_->GetSampleRate());
  } else {
    info.mSamplePos = -1.0;
  }
  // A time signature with a zero or negative part is ignored and the previous one stays.
  if ((transport->flags & kTransportHasTimeSignature) && transport->tsigNum > 0 &&
      transport->tsigDenom > 0) {
    info.mNumerator = transport->tsigNum;
    info.mDenominator = transport->tsigDenom;
  }
  info.mTransportIsRunning = (transport->flags & kTransportIsPlaying) != 0;
  info.mTransportLoopEnabled = (transport->flags & kTransportIsLoopActive) != 0;
  plug_->SetTimeInfo(info);
}

// One event at its offset in the slice being rendered.
void PluginClap::applyEvent(const EventHeader& header, int offset) {
  if (header.spaceId != kCoreEventSpace) return;
  switch (header.type) {
  case kEventParamValue: {
    // Each case checks the host's size before the cast, so no field past the event's end is read.
    if (header.size < sizeof(EventParamValue)) return;
    const auto& event = reinterpret_cast<const EventParamValue&>(header);
    IParam* param = plug_->GetParam(static_cast<int>(event.paramId));
    // Ids at or past paramCount and NaN values are dropped; the value is in the parameter's own
    // units, as renderSlice also writes them.
    if (!param || event.paramId >= paramCount() || std::isnan(event.value)) return;
    const int idx = static_cast<int>(event.paramId);
    param->Set(event.value);
    plug_->OnParamChange(idx, kHost, offset);
    // The editor follows at the main thread's next tick.
    plug_->PushParamChangeFromProcessor(idx, param->GetNormalized());
    return;
  }
  case kEventNoteOn:
  case kEventNoteOff:
  case kEventNoteChoke: {
    // Notes become MIDI messages so the instrument has one kind of note input; these and the MIDI
    // below are also pushed toward the editor.
    if (header.size < sizeof(EventNote) || !plug_->DoesMIDIIn()) return;
    IMidiMsg msg;
    if (!midiFromNote(reinterpret_cast<const EventNote&>(header), offset, msg)) return;
    plug_->ProcessMidiMsg(msg);
    plug_->PushMidiMsgFromProcessor(msg);
    return;
  }
  case kEventMidi: {
    if (header.size < sizeof(EventMidi) || !plug_->DoesMIDIIn()) return;
    const auto& event = reinterpret_cast<const EventMidi&>(header);
    // A size of 0 drops the event; data bytes are masked to seven bits, and a message of two bytes
    // or less gets 0 as its second data byte.
    const int size = MidiChannelMessageSize(event.data[0]);
    if (size == 0) return;
    const IMidiMsg msg(offset, event.data[0], static_cast<uint8_t>(event.data[1] & 0x7F),
                       static_cast<uint8_t>(size > 2 ? event.data[2] & 0x7F : 0));
    plug_->ProcessMidiMsg(msg);
    plug_->PushMidiMsgFromProcessor(msg);
    return;
  }
  case kEventMidiSysex: {
    if (header.size < sizeof(EventMidiSysex) || !plug_->DoesMIDIIn()) return;
    const auto& event = reinterpret_cast<const EventMidiSysex&>(header);
    // A null or empty buffer is dropped, as is a size too large for the int the processor takes.
    if (!event.buffer || event.size == 0 || event.size > static_cast<uint32_t>(INT32_MAX)) return;
    plug_->ProcessSysEx({offset, event.buffer, static_cast<int>(event.size)});
    return;
  }
  default:
    return;
  }
}

int32_t PluginClap::process(const Process& process) {
  // An inactive instance has no scratch buffers to render into, so the block fails.
  if (!active_) return kProcessError;
  readTransport(process.transport);
  const OutputEvents* out = process.outEvents;
  // The editor's edits come first: they happened before this block.
  writeOutputEvents(out, 0);

  const InputEvents* in = process.inEvents;
  // A list without size or get counts as empty.
  const uint32_t nEvents = in && in->size && in->get ? in->size(in) : 0;
  const uint32_t frames = process.framesCount;
  // Times are clamped to the block's last frame, e.g. an event at 600 in a 512-frame block applies
  // at frame 511.
  const uint32_t lastFrame = frames > 0 ? frames - 1 : 0;
  const auto timeOf = [&](const EventHeader* e) { return std::min(e->time, lastFrame); };
  // No slice is longer than the processor's block size; a size below 1 counts as 1.
  const uint32_t maxSlice = static_cast<uint32_t>(std::max(plug_->GetBlockSize(), 1));

  uint32_t next = 0;
  uint32_t start = 0;
  // A do-while, so a block of zero frames still makes one pass and its events are applied.
  do {
    // The slice runs to the next parameter value after its start: each
    // value applies from its own sample on.
    uint32_t end = std::min(frames, start + maxSlice);
    // The look-ahead only finds where this slice ends, reading the list in time order; a value
    // exactly at start does not cut, as it is applied before the slice renders. E.g. 512 frames,
    // block size 256, values at 100 and 300: slices 0-100, 100-300 and 300-512.
    for (uint32_t i = next; i < nEvents; ++i) {
      const EventHeader* e = in->get(in, i);
      if (!e) continue;
      const uint32_t time = timeOf(e);
      if (time >= end) break;
      if (time > start && isParamValue(*e)) {
        end = time;
        break;
      }
    }
    for (; next < nEvents; ++next) {
      const EventHeader* e = in->get(in, next);
      if (!e) continue;
      const uint32_t time = timeOf(e);
      // With zero frames this never breaks, so every event is applied in the one pass; offsets are
      // relative to the slice's start.
      if (time >= end && frames > 0) break;
      applyEvent(*e, static_cast<int>(std::max(time, start) - start));
    }
    // Notes played in the editor are taken once per block, at its first slice.
    if (start == 0 && plug_->DoesMIDIIn()) plug_->ProcessMidiMsgsFromEditor();
    if (end > start) renderSlice(process, start, end - start);
    start = end;
  } while (start < frames);
  return kProcessContinue;
}

// Renders into each output channel's scratch buffer, zeroed first, then copies the result into the
// host's buffers at start; output channel c maps to port c / 2, channel c % 2.
void PluginClap::renderSlice(const Process& process, uint32_t start, uint32_t frames) {
  const int nFrames = static_cast<int>(frames);
  const int nOut = plug_->NChannels(kOutput);
  for (int c = 0; c < nOut; ++c) {
    IChannelData* channel = plug_->GetChannel(kOutput, c);
    const uint32_t port = static_cast<uint32_t>(c / 2);
    const AudioBuffer* buffer = process.audioOutputs && port < process.audioOutputsCount
                                    ? &process.audioOutputs[port]
                                    : nullptr;
    // mConnected tells the instrument whether the host gave this channel a buffer.
    channel->mConnected = buffer && static_cast<uint32_t>(c % 2) < buffer->channelCount &&
                          (buffer->data32 || buffer->data64);
    channel->mData = channel->mScratchBuf.data();
    std::fill(channel->mData, channel->mData + nFrames, 0.0);
    outputPtrs_[static_cast<size_t>(c)] = channel->mData;
  }
  // While bypassed the zeroed scratch is copied out, so the output is silence.
  if (!plug_->GetBypassed()) plug_->ProcessBlock(inputPtrs_.data(), outputPtrs_.data(), nFrames);
  for (uint32_t p = 0; process.audioOutputs && p < process.audioOutputsCount; ++p) {
    AudioBuffer& buffer = process.audioOutputs[p];
    buffer.constantMask = 0;
    for (uint32_t k = 0; k < buffer.channelCount; ++k) {
      const int c = static_cast<int>(p * 2 + k);
      // Host channels past the instrument's outputs, or past two in a port, get zeros; 32-bit data
      // is used when a channel has both.
      const double* from = c < nOut && k < 2 ? outputPtrs_[static_cast<size_t>(c)] : nullptr;
      if (buffer.data32 && buffer.data32[k]) {
        float* to = buffer.data32[k] + start;
        for (int i = 0; i < nFrames; ++i) to[i] = from ? static_cast<float>(from[i]) : 0.0f;
      } else if (buffer.data64 && buffer.data64[k]) {
        double* to = buffer.data64[k] + start;
        for (int i = 0; i < nFrames; ++i) to[i] = from ? from[i] : 0.0;
      }
    }
  }

  // MIDI thru and the values learned controllers set, in time order.
  IMidiQueue& queue = plug_->GetMidiOutQueue();
  const OutputEvents* out = process.outEvents;
  const bool pushing = out && out->tryPush;
  const int lastOffset = std::max(nFrames - 1, 0);
  int change = 0;
  const int nChanges = plug_->NHostParamChanges();
  // Merges the MIDI queue and the learned changes by offset; MIDI goes first on a tie, e.g. a
  // message at 10 and a change at 10 give the message, then the value. Both are drained even when
  // nothing can be pushed.
  while (!queue.Empty() || change < nChanges) {
    const bool takeMidi =
        !queue.Empty() &&
        (change >= nChanges || queue.Peek().mOffset <= plug_->GetHostParamChange(change).offset);
    if (takeMidi) {
      IMidiMsg msg = queue.Peek();
      queue.Remove();
      // Only channel messages go out, and only when the instrument declares MIDI out.
      if (!pushing || !plug_->DoesMIDIOut() || MidiChannelMessageSize(msg.mStatus) == 0) continue;
      EventMidi event{};
      // The offset is clamped into the slice and moved to block time by adding start.
      event.header = {sizeof(EventMidi),
                      start + static_cast<uint32_t>(std::clamp(msg.mOffset, 0, lastOffset)),
                      kCoreEventSpace, kEventMidi, 0};
      event.portIndex = 0;
      event.data[0] = msg.mStatus;
      event.data[1] = msg.mData1;
      event.data[2] = msg.mData2;
      out->tryPush(out, &event.header);
    } else {
      const HostParamChange& learned = plug_->GetHostParamChange(change++);
      const IParam* param = plug_->GetParam(learned.idx);
      if (!pushing || !param) continue;
      EventParamValue event{};
      // A controller moved it: the host may record the controller, not this.
      event.header = {sizeof(EventParamValue),
                      start + static_cast<uint32_t>(std::clamp(learned.offset, 0, lastOffset)),
                      kCoreEventSpace, kEventParamValue, kEventDontRecord};
      event.paramId = static_cast<Id>(learned.idx);
      event.noteId = -1;
      event.portIndex = -1;
      event.channel = -1;
      event.key = -1;
      // Learned changes are normalised; the event carries the value in the parameter's own units.
      event.value = param->FromNormalized(learned.normalized);
      out->tryPush(out, &event.header);
    }
  }
  queue.Flush(nFrames);
  plug_->ClearHostParamChanges();
}

// The editor's gestures and values, as they happened, at the given frame.
void PluginClap::writeOutputEvents(const OutputEvents* out, uint32_t frame) {
  // Drains the ring whether or not the host gave an output list; without one the edits are
  // dropped.
  HostEdit edit;
  while (edits_.Pop(edit)) {
    if (!out || !out->tryPush) continue;
    if (edit.type == kEventParamValue) {
      EventParamValue event{};
      event.header = {sizeof(EventParamValue), frame, kCoreEventSpace, kEventParamValue,
                      edit.flags};
      event.paramId = edit.id;
      event.noteId = -1;
      event.portIndex = -1;
      event.channel = -1;
      event.key = -1;
      event.value = edit.value;
      out->tryPush(out, &event.header);
    } else {
      EventParamGesture event{};
      // Gesture events carry only the id; their type is the edit's own, begin or end.
      event.header = {sizeof(EventParamGesture), frame, kCoreEventSpace, edit.type, edit.flags};
      event.paramId = edit.id;
      out->tryPush(out, &event.header);
    }
  }
}

void PluginClap::flush(const InputEvents* in, const OutputEvents* out) {
  writeOutputEvents(out, 0);
  const uint32_t nEvents = in && in->size && in->get ? in->size(in) : 0;
  for (uint32_t i = 0; i < nEvents; ++i) {
    const EventHeader* e = in->get(in, i);
    // Only values: notes need a block to sound in.
    if (e && isParamValue(*e)) applyEvent(*e, 0);
  }
}

} // namespace qm::clap
