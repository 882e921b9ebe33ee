// What the player asks of its audio and MIDI: which backend and device, the
// rate and period for a device it opens itself, which MIDI sources feed it,
// on which channel, and whether its outputs go to the speakers by
// themselves. A plain record: the product stores it in its configuration
// file, the command line overrides it, the audio host reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::standalone {

enum class Backend { Auto, Jack, Alsa, None };

struct AudioSettings {
  static constexpr int kOmni = 0;
  static constexpr int kDefaultRate = 48000;
  static constexpr int kDefaultBuffer = 256;
  static constexpr int kMinBuffer = 16;
  static constexpr int kMaxBuffer = 4096;
  static constexpr int kMinRate = 8000;
  static constexpr int kMaxRate = 192000;
  static constexpr std::string_view kDefaultDevice = "default";

  Backend backend = Backend::Auto;
  // The ALSA playback device ("default", "hw:1", "null"); JACK plays
  // through its server's.
  std::string device{kDefaultDevice};
  // ALSA only: a JACK server sets both itself.
  int sampleRate = kDefaultRate;
  int bufferSize = kDefaultBuffer;
  // Empty: every MIDI source there is; otherwise these, by name.
  std::vector<std::string> midiInputs;
  int midiChannel = kOmni; // 0 omni, 1..16
  bool autoConnect = true;

  bool operator==(const AudioSettings&) const = default;
};

// "auto", "jack", "alsa", "none".
std::string_view backendName(Backend backend);
std::optional<Backend> parseBackend(std::string_view text);

// Whether a message with this status byte passes the channel setting: every
// message passes in omni, channel messages (0x80..0xEF) only on the chosen
// channel (1..16), system messages always.
constexpr bool passesChannel(uint8_t status, int midiChannel) {
  if (midiChannel == AudioSettings::kOmni || status < 0x80 || status >= 0xF0) return true;
  return (status & 0x0F) == midiChannel - 1;
}

} // namespace qm::standalone
