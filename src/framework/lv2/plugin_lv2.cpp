/*
 * Binds one plug-in processor to the LV2 run cycle. create checks the host's features and sample
 * rate. The constructor then maps URIDs, sizes the per-port arrays from the PortLayout, and lets
 * connectPort record the host's buffers. Each run applies changed control ports to parameters and
 * renders the block in slices no longer than the processor's block size. Each slice takes the MIDI
 * events due in it, renders into double scratch buffers copied out to float ports, and forges
 * queued output MIDI. State is saved and restored as one chunk under the plug-in's state key.
 */
#include "framework/lv2/plugin_lv2.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/lv2/lv2_features.h"

namespace qm::lv2 {

std::unique_ptr<PluginLV2> PluginLV2::create(const PluginClass& plugin, double sampleRate,
                                             const LV2_Feature* const* features,
                                             std::string& error) {
  // Without urid:map no URI can be mapped, so the instance is refused. The log feature, by
  // contrast, may be absent.
  auto* map = static_cast<LV2_URID_Map*>(findFeature(features, LV2_URID__map));
  if (!map) {
    error = "the host offers no urid:map";
    return nullptr;
  }
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0) {
    error = "the sample rate is not a positive number";
    return nullptr;
  }
  auto* log = static_cast<LV2_Log_Log*>(findFeature(features, LV2_LOG__log));
  // The instance is built before SetupProcessing, so that readOptions can compare option types and
  // keys against its mapped URIDs.
  std::unique_ptr<PluginLV2> instance(new PluginLV2(plugin, plugin.create(), map, log));
  int maxBlock = kDefaultMaxBlock;
  instance->readOptions(features, maxBlock);
  // If this returns false, the instance is freed and the host is told that the sample rate was
  // refused.
  if (!instance->plug_->SetupProcessing(64, sampleRate, maxBlock)) {
    error = "the instrument refused the sample rate";
    return nullptr;
  }
  return instance;
}

PluginLV2::PluginLV2(const PluginClass& plugin, PluginProcessor* plug, LV2_URID_Map* map,
                     LV2_Log_Log* log)
    : plug_(plug), map_(map) {
  // The processor reaches the binding through this link until the destructor clears it.
  plug_->SetHostLink(this);
  lv2_log_logger_init(&logger_, map_, log);
  uris_.atomChunk = map_->map(map_->handle, LV2_ATOM__Chunk);
  uris_.atomSequence = map_->map(map_->handle, LV2_ATOM__Sequence);
  uris_.atomInt = map_->map(map_->handle, LV2_ATOM__Int);
  uris_.midiEvent = map_->map(map_->handle, LV2_MIDI__MidiEvent);
  uris_.maxBlockLength = map_->map(map_->handle, LV2_BUF_SIZE__maxBlockLength);
  uris_.nominalBlockLength = map_->map(map_->handle, LV2_BUF_SIZE__nominalBlockLength);
  uris_.stateKey = map_->map(map_->handle, plugin.stateKey);
  lv2_atom_forge_init(&forge_, map_);

  int configIdx = -1;
  plug_->MaxNBuses(kOutput, &configIdx);
  layout_.nParams = plug_->NParams();
  layout_.nAudioOutputs = plug_->NChannels(kOutput);
  controls_.assign(static_cast<size_t>(layout_.nParams), nullptr);
  lastControls_.assign(static_cast<size_t>(layout_.nParams), 0.0f);
  audioOut_.assign(static_cast<size_t>(layout_.nAudioOutputs), nullptr);
  // Holds at least one pointer, so data() has storage even with no audio outputs. The instrument
  // gets a single null input pointer.
  outputPtrs_.assign(static_cast<size_t>(std::max(layout_.nAudioOutputs, 1)), nullptr);
  inputPtrs_.assign(1, nullptr);
  plug_->SetChannelsConnected(kOutput, true);

  plug_->SetHost("LV2", 0);
  plug_->OnParamReset(kReset);
}

PluginLV2::~PluginLV2() {
  plug_->SetHostLink(nullptr);
}

// Takes the host's maximum and nominal block lengths, and keeps the larger of the two as the
// maximum. For example, a maximum of 512 and a nominal length of 1024 give 1024.
void PluginLV2::readOptions(const LV2_Feature* const* features, int& maxBlock) {
  const auto* options =
      static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options));
  int nominal = 0;
  for (int i = 0; options && options[i].key; ++i) {
    const LV2_Options_Option& option = options[i];
    // Only options of the 32-bit Int type count. Any other type, size or missing value is skipped,
    // and a value of zero or below leaves the current choice alone.
    if (option.type != uris_.atomInt || option.size != sizeof(int32_t) || !option.value) continue;
    const int32_t value = *static_cast<const int32_t*>(option.value);
    if (option.key == uris_.maxBlockLength && value > 0) maxBlock = value;
    if (option.key == uris_.nominalBlockLength && value > 0) nominal = value;
  }
  // A nominal length above the stated maximum would only be split again.
  if (nominal > maxBlock) maxBlock = nominal;
}

// Port numbers beyond the layout are ignored. A null data pointer leaves the port unconnected, and
// the code that reads it skips it.
void PluginLV2::connectPort(uint32_t port, void* data) {
  if (layout_.isParam(port)) {
    controls_[port] = static_cast<const float*>(data);
  } else if (port == layout_.midiIn()) {
    midiIn_ = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == layout_.midiOut()) {
    midiOut_ = static_cast<LV2_Atom_Sequence*>(data);
  } else if (layout_.isAudioOut(port)) {
    audioOut_[port - layout_.audioOut(0)] = static_cast<float*>(data);
  }
}

void PluginLV2::activate() {
  // Values the ports carry now apply before the first block, as the
  // host's own values do in VST 3 at activation.
  readControlPorts();
  plug_->SetActive(true);
  plug_->SetProcessing(true);
}

void PluginLV2::deactivate() {
  plug_->SetProcessing(false);
  plug_->SetActive(false);
}

// A port applies only when its value moved since run() last looked, and
// only when it differs from the parameter's value as a port carries it: a
// program recalled or a state restored keeps its exact values although the
// host's ports still hold the earlier ones. At the first look a port still
// at its default is the host's untouched port, not a choice: the instrument
// keeps the program it started on, as it does in VST 3.
void PluginLV2::readControlPorts() {
  for (int i = 0; i < layout_.nParams; ++i) {
    const float* port = controls_[static_cast<size_t>(i)];
    if (!port) continue;
    const float value = *port;
    float& last = lastControls_[static_cast<size_t>(i)];
    // After the first look, an unchanged port costs only this comparison.
    if (controlsKnown_ && value == last) continue;
    last = value;
    // A NaN is still recorded as the last value, so it is not looked at again each block, but it
    // is never applied.
    if (std::isnan(value)) continue;
    IParam* param = plug_->GetParam(i);
    if (!controlsKnown_ && static_cast<float>(param->GetDefault()) == value) continue;
    // The comparison is done as a float. A parameter holding 0.1 as a double matches a port
    // holding 0.1f, so the port never overwrites the exact value.
    if (static_cast<float>(param->Value()) == value) continue;
    param->Set(value);
    plug_->OnParamChange(i, kHost, 0);
  }
  controlsKnown_ = true;
}

void PluginLV2::run(uint32_t nFrames) {
  readControlPorts();
  if (midiOut_) {
    // The host sets the output sequence's size to the free capacity of its buffer before run, and
    // the forge writes the sequence header and the events into that space.
    const uint32_t capacity = midiOut_->atom.size;
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(midiOut_),
                              sizeof(LV2_Atom) + capacity);
    lv2_atom_forge_sequence_head(&forge_, &midiOutFrame_, 0);
  }
  // next is shared by every slice, so each slice resumes at the first event not yet consumed.
  const LV2_Atom_Event* next = midiIn_ ? lv2_atom_sequence_begin(&midiIn_->body) : nullptr;
  // Blocks longer than the scratch buffers are rendered in pieces.
  const int maxSlice = std::max(plug_->GetBlockSize(), 1);
  for (uint32_t start = 0; start < nFrames;) {
    // For example, 1000 frames with a block size of 512 render as slices of 512 and 488.
    const int slice = static_cast<int>(std::min<uint32_t>(nFrames - start, maxSlice));
    renderSlice(midiIn_, next, start, slice);
    start += static_cast<uint32_t>(slice);
  }
  // Closes the sequence, which fixes its final size for the host.
  if (midiOut_) lv2_atom_forge_pop(&forge_, &midiOutFrame_);
  // Values a learned controller set reach an LV2 host through no port of
  // ours; the parameters keep them.
  plug_->ClearHostParamChanges();
}

void PluginLV2::renderSlice(const LV2_Atom_Sequence* midiIn, const LV2_Atom_Event*& next,
                            uint32_t start, int nFrames) {
  const uint32_t end = start + static_cast<uint32_t>(nFrames);
  // When the processor takes no MIDI input, the events are not read and next does not move.
  if (midiIn && plug_->DoesMIDIIn()) {
    while (!lv2_atom_sequence_is_end(&midiIn->body, midiIn->atom.size, next)) {
      // A negative time is read as frame 0. An event stamped before start lands at offset 0 of
      // this slice.
      const auto frame = static_cast<uint32_t>(std::max<int64_t>(next->time.frames, 0));
      if (frame >= end) break;
      if (next->body.type == uris_.midiEvent && next->body.size > 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(next + 1);
        const int offset = static_cast<int>(std::max(frame, start) - start);
        const auto size = static_cast<uint32_t>(MidiChannelMessageSize(bytes[0]));
        // A SysEx event is passed whole, at the event's full size.
        if (bytes[0] == 0xF0) {
          plug_->ProcessSysEx({offset, bytes, static_cast<int>(next->body.size)});
        } else if (size > 0 && next->body.size >= size) {
          IMidiMsg msg(offset, bytes[0], static_cast<uint8_t>(bytes[1] & 0x7F),
                       static_cast<uint8_t>(size > 2 ? bytes[2] & 0x7F : 0));
          plug_->ProcessMidiMsg(msg);
          plug_->PushMidiMsgFromProcessor(msg);
        }
      }
      next = lv2_atom_sequence_next(next);
    }
  }
  // Editor MIDI is taken once per run, in the first slice.
  if (start == 0) plug_->ProcessMidiMsgsFromEditor();

  const int nOut = layout_.nAudioOutputs;
  for (int c = 0; c < nOut; ++c) {
    IChannelData* channel = plug_->GetChannel(kOutput, c);
    // Every channel renders into its own zeroed scratch buffer, even when the host left its port
    // unconnected. mConnected records whether a port is there.
    channel->mConnected = audioOut_[static_cast<size_t>(c)] != nullptr;
    channel->mData = channel->mScratchBuf.data();
    std::fill(channel->mData, channel->mData + nFrames, 0.0);
    outputPtrs_[static_cast<size_t>(c)] = channel->mData;
  }
  // While bypassed, the zeroed buffers go out as silence.
  if (!plug_->GetBypassed()) plug_->ProcessBlock(inputPtrs_.data(), outputPtrs_.data(), nFrames);
  for (int c = 0; c < nOut; ++c) {
    float* out = audioOut_[static_cast<size_t>(c)];
    if (!out) continue;
    const double* in = outputPtrs_[static_cast<size_t>(c)];
    // Samples are narrowed from double to float and land at the slice's place in the host buffer.
    for (int i = 0; i < nFrames; ++i)
      out[start + static_cast<uint32_t>(i)] = static_cast<float>(in[i]);
  }
  // Output MIDI is written after each slice, so event frames keep rising across slices.
  writeMidiOutput(start, nFrames);
}

// Drains the whole queue for each slice. A message is dropped when there is no output port, the
// processor sends no MIDI, or the status has no channel-message size. Offsets are clamped into the
// slice: offset 600 in a 512-frame slice starting at 512 gives frame 512 + 511 = 1023.
void PluginLV2::writeMidiOutput(uint32_t start, int nFrames) {
  IMidiQueue& queue = plug_->GetMidiOutQueue();
  const int lastOffset = std::max(nFrames - 1, 0);
  while (!queue.Empty()) {
    IMidiMsg msg = queue.Peek();
    queue.Remove();
    if (!midiOut_ || !plug_->DoesMIDIOut()) continue;
    const uint8_t bytes[3] = {msg.mStatus, msg.mData1, msg.mData2};
    const auto size = static_cast<uint32_t>(MidiChannelMessageSize(msg.mStatus));
    if (size == 0) continue;
    const int64_t frame = start + static_cast<uint32_t>(std::clamp(msg.mOffset, 0, lastOffset));
    // A zero return means the output buffer is full, and this message is dropped.
    if (!lv2_atom_forge_frame_time(&forge_, frame)) continue;
    lv2_atom_forge_atom(&forge_, size, uris_.midiEvent);
    lv2_atom_forge_write(&forge_, bytes, size);
  }
  queue.Flush(nFrames);
}

// ---------------------------------------------------------------- state

bool PluginLV2::stateBytes(IByteChunk& chunk) const {
  // The bypass state is written into the chunk together with the processor's settings.
  return SerializeHostState(*plug_, plug_->GetBypassed(), chunk);
}

// A size above kMaxStateBytes is refused before any parsing.
bool PluginLV2::restoreStateBytes(const uint8_t* data, uint32_t size) {
  return size <= kMaxStateBytes && RestoreHostState(*plug_, data, size);
}

// The settings are stored as one plain, portable Chunk atom under the plug-in's own key.
LV2_State_Status PluginLV2::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  IByteChunk chunk;
  if (!stateBytes(chunk)) return LV2_STATE_ERR_UNKNOWN;
  return store(handle, uris_.stateKey, chunk.GetData(), static_cast<size_t>(chunk.Size()),
               uris_.atomChunk, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status PluginLV2::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  size_t size = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  const void* data = retrieve(handle, uris_.stateKey, &size, &type, &flags);
  // Each failure keeps the current settings, logs why, and returns a status that tells the cases
  // apart: no entry, the wrong type, or bytes that are too many or not accepted.
  if (!data) {
    lv2_log_warning(&logger_, "Halvora: the state holds no settings of this plug-in; "
                              "keeping the current sound\n");
    return LV2_STATE_ERR_NO_PROPERTY;
  }
  if (type != uris_.atomChunk) {
    lv2_log_error(&logger_, "Halvora: the saved settings have an unknown type; "
                            "keeping the current sound\n");
    return LV2_STATE_ERR_BAD_TYPE;
  }
  // The size is checked before the cast to uint32_t, so a size_t beyond that range cannot wrap
  // into a length that would pass.
  if (size > kMaxStateBytes ||
      !restoreStateBytes(static_cast<const uint8_t*>(data), static_cast<uint32_t>(size))) {
    lv2_log_error(&logger_, "Halvora: the saved settings are damaged or cut short; "
                            "keeping the current sound\n");
    return LV2_STATE_ERR_UNKNOWN;
  }
  return LV2_STATE_SUCCESS;
}

} // namespace qm::lv2
