/*
 * Reads and writes the player's "Audio & MIDI" and "Player Window" sections of the INI file at
 * configPath, and places the last-state file beside it. Loading starts from AudioSettings'
 * defaults and replaces a setting only when its stored text is valid, so a missing file, a missing
 * key or a bad value each keep the default. Saving clears the audio section and then writes every
 * key, while the window size is written key by key.
 */
#include "products/player/player_settings.h"

#include <charconv>
#include <filesystem>
#include <vector>

#include "settings/ini_file.h"

namespace player {

namespace {

using qm::standalone::AudioSettings;

constexpr std::string_view kAudioSection = "Audio & MIDI";
constexpr std::string_view kBackendKey = "Backend";
constexpr std::string_view kDeviceKey = "Device";
constexpr std::string_view kRateKey = "Sample Rate";
constexpr std::string_view kBufferKey = "Buffer Size";
constexpr std::string_view kMidiInputsKey = "MIDI Inputs";
constexpr std::string_view kMidiChannelKey = "MIDI Channel";
constexpr std::string_view kAutoConnectKey = "Auto Connect";
constexpr std::string_view kWindowSection = "Player Window";
constexpr std::string_view kWidthKey = "Width";
constexpr std::string_view kHeightKey = "Height";
constexpr std::string_view kAllInputs = "all";
constexpr std::string_view kOmni = "omni";
// Source names never hold it, so one line carries the list.
constexpr char kInputSeparator = '|';
constexpr size_t kValueBufferSize = 4096;
constexpr std::string_view kStateFileName = "halvora-player.state";

// from_chars must use the whole text: "48000 ", "" and "+5" are refused, and an overflowing number
// gives an error code, so all of them return nullopt.
std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

ini::Edit setKey(std::string_view section, std::string_view key, std::string value) {
  return {ini::Edit::Kind::Set, std::string(section), std::string(key), std::move(value)};
}

} // namespace

AudioSettings loadAudioSettings(const std::string& configPath) {
  AudioSettings settings;
  IniDocument doc;
  // A config file that cannot be loaded leaves every default in place.
  if (!ini::load(configPath, doc)) return settings;
  const auto get = [&](std::string_view key) {
    return doc.get(kAudioSection, key, "", kValueBufferSize);
  };
  if (auto backend = qm::standalone::parseBackend(get(kBackendKey))) settings.backend = *backend;
  // An empty device keeps the default device.
  if (const std::string device = get(kDeviceKey); !device.empty()) settings.device = device;
  if (auto rate = wholeNumber(get(kRateKey));
      rate && *rate >= AudioSettings::kMinRate && *rate <= AudioSettings::kMaxRate)
    settings.sampleRate = *rate;
  if (auto buffer = wholeNumber(get(kBufferKey));
      buffer && *buffer >= AudioSettings::kMinBuffer && *buffer <= AudioSettings::kMaxBuffer)
    settings.bufferSize = *buffer;
  if (const std::string inputs = get(kMidiInputsKey); !inputs.empty() && inputs != kAllInputs) {
    size_t start = 0;
    // Empty pieces are skipped: "a|b" gives "a" at 0..1, then start 2 finds no separator, end is
    // clamped to 3 and "b" is taken; start becomes 4 and the loop ends. "a||b" and "a|" give no
    // empty names.
    while (start <= inputs.size()) {
      const size_t end = std::min(inputs.find(kInputSeparator, start), inputs.size());
      if (end > start) settings.midiInputs.push_back(inputs.substr(start, end - start));
      start = end + 1;
    }
  }
  const std::string channel = get(kMidiChannelKey);
  // Only 1 to 16 or the exact text "omni" is taken; anything else keeps the default channel.
  if (auto number = wholeNumber(channel); number && *number >= 1 && *number <= 16)
    settings.midiChannel = *number;
  else if (channel == kOmni)
    settings.midiChannel = AudioSettings::kOmni;
  const std::string autoConnect = get(kAutoConnectKey);
  // Only the exact texts "true" and "false" change the setting.
  if (autoConnect == "true" || autoConnect == "false") settings.autoConnect = autoConnect == "true";
  return settings;
}

bool saveAudioSettings(const std::string& configPath, const AudioSettings& settings) {
  std::string inputs;
  for (const std::string& name : settings.midiInputs) {
    // A name the line cannot carry is not stored rather than stored wrong.
    if (name.find(kInputSeparator) != std::string::npos || !iniValidValue(name)) continue;
    if (!inputs.empty()) inputs += kInputSeparator;
    inputs += name;
  }
  // A list whose names were all skipped is also saved as "all", which loading turns back into an
  // empty list, meaning every source.
  if (inputs.empty()) inputs = kAllInputs;
  const std::vector<ini::Edit> edits = {
      {ini::Edit::Kind::ClearSection, std::string(kAudioSection), {}, {}},
      setKey(kAudioSection, kBackendKey,
             std::string(qm::standalone::backendName(settings.backend))),
      setKey(kAudioSection, kDeviceKey, settings.device),
      setKey(kAudioSection, kRateKey, std::to_string(settings.sampleRate)),
      setKey(kAudioSection, kBufferKey, std::to_string(settings.bufferSize)),
      setKey(kAudioSection, kMidiInputsKey, inputs),
      setKey(kAudioSection, kMidiChannelKey,
             settings.midiChannel == AudioSettings::kOmni ? std::string(kOmni)
                                                          : std::to_string(settings.midiChannel)),
      setKey(kAudioSection, kAutoConnectKey, settings.autoConnect ? "true" : "false"),
  };
  return ini::update(configPath, edits);
}

std::optional<WindowSize> loadWindowSize(const std::string& configPath) {
  IniDocument doc;
  if (!ini::load(configPath, doc)) return std::nullopt;
  const auto width = wholeNumber(doc.get(kWindowSection, kWidthKey, "", kValueBufferSize));
  const auto height = wholeNumber(doc.get(kWindowSection, kHeightKey, "", kValueBufferSize));
  // Both dimensions must be present and positive, or no size is returned.
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return WindowSize{*width, *height};
}

bool saveWindowSize(const std::string& configPath, WindowSize size) {
  // Only these two keys are set, and the rest of the section is left as it is.
  const ini::Edit edits[] = {setKey(kWindowSection, kWidthKey, std::to_string(size.width)),
                             setKey(kWindowSection, kHeightKey, std::to_string(size.height))};
  return ini::update(configPath, edits);
}

std::string lastStatePath(const std::string& configPath) {
  // The state file sits in the config file's folder: a config at "/x/y.ini" gives
  // "/x/halvora-player.state".
  return (std::filesystem::path(configPath).parent_path() / kStateFileName).string();
}

} // namespace player
