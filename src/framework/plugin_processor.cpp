/*
 * Parses the channel-configuration text, sizes and labels channel records for the widest
 * configuration, and prepares scratch buffers and the outgoing MIDI queue when processing is set
 * up. Values the processor sets during a block go both to the editor's ring and to a fixed list
 * the binding reads for the host. RestoreHostState snapshots the current state before reading a
 * host's bytes, so a failed read can put it back.
 */
#include "framework/plugin_processor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace qm {

namespace {
// Empty pieces are kept: "a  b" split at spaces gives "a", "" and "b", and an empty text gives one
// empty piece; callers drop the empty ones.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// A bus token: "*" for any count, else a leading decimal number; 0 (no bus)
// when it holds none or a negative one.
int busChannels(const std::string& token) {
  if (token == "*") return IOConfig::kWildcard;
  char* end = nullptr;
  // strtol reads only the leading digits, so "2x" counts as 2, while "" or "x" reads nothing and
  // gives 0; counts above 1024 are cut to 1024.
  const long n = std::strtol(token.c_str(), &end, 10);
  if (end == token.c_str() || n <= 0) return 0;
  return static_cast<int>(std::min<long>(n, 1024));
}

std::vector<int> parseSide(const std::string& side) {
  std::vector<int> buses;
  for (const auto& token : split(side, '.')) {
    const int n = busChannels(token);
    // Zero-channel buses are dropped, so "0-2" yields no input bus and one output bus of 2.
    if (n != 0) buses.push_back(n);
  }
  return buses;
}
} // namespace

int IOConfig::NChannels(ERoute dir) const {
  int n = 0;
  for (int bus : buses[dir]) n += std::max(bus, 0);
  return n;
}

std::vector<IOConfig> ParseChannelIO(const char* text) {
  std::vector<IOConfig> configs;
  if (!text) return configs;
  for (const auto& token : split(text, ' ')) {
    // Only the first dash splits: in "1-2-3" the output side is "2-3", which reads as one bus of
    // 2.
    const std::size_t dash = token.find('-');
    if (token.empty() || dash == std::string::npos) continue;
    IOConfig config;
    config.buses[kInput] = parseSide(token.substr(0, dash));
    config.buses[kOutput] = parseSide(token.substr(dash + 1));
    configs.push_back(std::move(config));
  }
  return configs;
}

PluginProcessor::PluginProcessor(const Config& config)
    : PluginAPIBase(config), plugType_(config.plugType), doesMidiIn_(config.plugDoesMidiIn),
      doesMidiOut_(config.plugDoesMidiOut), doesMPE_(config.plugDoesMPE), latency_(config.latency),
      ioConfigs_(ParseChannelIO(config.channelIOStr)) {
  for (ERoute dir : {kInput, kOutput}) {
    // Records are sized for the widest configuration in each direction, so whichever configuration
    // the host picks fits; they start labelled Input 1, Input 2 and so on.
    channels_[dir].resize(static_cast<std::size_t>(MaxNChannels(dir)));
    for (int i = 0; i < NChannels(dir); ++i) {
      SetChannelLabel(dir, i, dir == kInput ? "Input %i" : "Output %i");
    }
  }
}

bool PluginProcessor::SetupProcessing(int sampleSize, double sampleRate, int maxBlockSize) {
  // Every check runs before any member is written, so a refused call leaves the old settings in
  // place.
  if (sampleSize != 32 && sampleSize != 64) return false;
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0 || maxBlockSize < 0) return false;

  sampleSize_ = sampleSize;
  sampleRate_ = sampleRate;
  // Scratch buffers are reallocated and zeroed only when the block size changes; the MIDI queue
  // resize and OnReset run on every accepted call.
  if (maxBlockSize != blockSize_) {
    blockSize_ = maxBlockSize;
    for (auto& records : channels_) {
      for (auto& channel : records)
        channel.mScratchBuf.assign(static_cast<std::size_t>(blockSize_), 0.0);
    }
  }
  midiOut_.Resize(blockSize_);
  OnReset();
  return true;
}

void PluginProcessor::SetLatency(int samples) {
  latency_ = samples;
  if (IHostLink* link = GetHostLink()) link->LatencyChanged(samples);
}

const IOConfig* PluginProcessor::GetIOConfig(int idx) const {
  return idx >= 0 && idx < NIOConfigs() ? &ioConfigs_[idx] : nullptr;
}

int PluginProcessor::MaxNBuses(ERoute dir, int* pConfigIdx) const {
  int most = 0;
  int mostIdx = -1;
  for (int i = 0; i < NIOConfigs(); ++i) {
    const int n = ioConfigs_[i].NBuses(dir);
    // Because of >=, a configuration with zero buses still sets the index, so -1 is left only when
    // there are no configurations.
    if (n >= most) {
      most = n;
      mostIdx = i;
    }
  }
  if (pConfigIdx) *pConfigIdx = mostIdx;
  return most;
}

int PluginProcessor::MaxNChannels(ERoute dir) const {
  int most = 0;
  for (const auto& config : ioConfigs_) most = std::max(most, config.NChannels(dir));
  return most;
}

int PluginProcessor::FindIOConfig(const std::vector<int>& inputs,
                                  const std::vector<int>& outputs) const {
  // The bus count must match too: a configuration with two output buses never matches a request
  // for one.
  auto matches = [](const std::vector<int>& buses, const std::vector<int>& counts) {
    if (buses.size() != counts.size()) return false;
    for (std::size_t i = 0; i < buses.size(); ++i) {
      if (buses[i] != IOConfig::kWildcard && buses[i] != counts[i]) return false;
    }
    return true;
  };
  for (int i = 0; i < NIOConfigs(); ++i) {
    if (matches(ioConfigs_[i].buses[kInput], inputs) &&
        matches(ioConfigs_[i].buses[kOutput], outputs)) {
      return i;
    }
  }
  return -1;
}

IChannelData* PluginProcessor::GetChannel(ERoute dir, int idx) {
  return idx >= 0 && idx < NChannels(dir) ? &channels_[dir][idx] : nullptr;
}

const IChannelData* PluginProcessor::GetChannel(ERoute dir, int idx) const {
  return idx >= 0 && idx < NChannels(dir) ? &channels_[dir][idx] : nullptr;
}

bool PluginProcessor::SetChannelLabel(ERoute dir, int idx, const char* format, bool zeroBased) {
  IChannelData* channel = GetChannel(dir, idx);
  if (!channel) return false;
  // The number is put in by hand rather than by printf, so a label can never
  // be read as a format asking for arguments that are not there.
  const std::string text = format ? format : "";
  const std::string number = std::to_string(zeroBased ? idx : idx + 1);
  std::string label;
  bool numbered = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' at the end, or before any other letter, is copied as it is; "%%" becomes one '%', and
    // only the first "%d" or "%i" takes the number, so "Out %i/%i" for index 0 gives "Out 1/%i".
    if (text[i] == '%' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '%') {
        label += '%';
        ++i;
        continue;
      }
      if (!numbered && (next == 'd' || next == 'i')) {
        label += number;
        numbered = true;
        ++i;
        continue;
      }
    }
    label += text[i];
  }
  channel->mLabel.Set(label.c_str());
  return true;
}

void PluginProcessor::SetChannelsConnected(ERoute dir, bool connected) {
  for (auto& channel : channels_[dir]) channel.mConnected = connected;
}

bool PluginProcessor::SendParamChangeFromProcessor(int paramIdx, double normalized,
                                                   int sampleOffset) {
  // The editor's copy is queued before the room check, so the editor can still hear of the value
  // when the host list is full.
  PushParamChangeFromProcessor(paramIdx, normalized);
  if (nHostParamChanges_ >= kMaxHostParamChanges) return false;
  hostParamChanges_[static_cast<size_t>(nHostParamChanges_++)] = {paramIdx, normalized,
                                                                  sampleOffset};
  return true;
}

void PluginProcessor::ProcessMidiMsgsFromEditor() {
  IMidiMsg msg;
  while (PopMidiMsgFromEditor(msg)) ProcessMidiMsg(msg);
  SysExData data;
  while (PopSysexMsgFromEditor(data)) ProcessSysEx({data.mOffset, data.mData, data.mSize});
}

bool RestoreHostState(PluginProcessor& plug, const uint8_t* data, size_t size) {
  if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return false;
  // What plays now, and the programs' names, to come back to.
  IByteChunk before;
  // The snapshot is taken first; if the plug-in cannot write its state, the host's bytes are not
  // read.
  if (!plug.SerializeState(before)) return false;
  std::vector<std::string> names;
  for (int i = 0; i < plug.NPresets(); ++i) names.emplace_back(plug.GetPreset(i)->mName);
  IByteChunk chunk;
  if (chunk.PutBytes(data, static_cast<int>(size)) < 0) return false;
  const int pos = plug.UnserializeHostState(chunk, 0);
  if (pos < 0) {
    // A failed read may have changed part of the state and some names, so the snapshot is read
    // back and each name is set again.
    plug.UnserializeHostState(before, 0);
    for (int i = 0; i < plug.NPresets(); ++i)
      plug.GetPreset(i)->SetName(names[static_cast<size_t>(i)].c_str());
    return false;
  }
  int32_t bypass = 0;
  // A missing bypass word leaves the bypass as it was.
  if (chunk.Get(&bypass, pos) >= 0) plug.SetBypassed(bypass != 0);
  plug.OnRestoreState();
  return true;
}

} // namespace qm
