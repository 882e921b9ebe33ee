// The player's audio: opens the device the settings ask for, falls back
// where a user would want it, notices a device that stops, and retries
// while none plays. It never gives up the instance: without a device the
// instrument simply stays silent and notice() says why.
//
//   auto: JACK when a server runs, else the ALSA device, else ALSA "default"
//   jack: JACK only (a server started later is found by the retry)
//   alsa: the ALSA device, else "default"
//   none: no audio
//
// Main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "framework/standalone/audio_device.h"

namespace qm::standalone {

class AudioHost {
public:
  static constexpr std::chrono::seconds kRetryInterval{3};

  AudioHost(PluginRunner& runner, std::string clientName);
  ~AudioHost();

  // Closes what plays and opens what the settings ask for.
  void open(const AudioSettings& settings);
  void close();
  // Every tick: a device that stopped is closed and reported; while nothing
  // plays, the settings are tried again now and then. True when what plays
  // (or what is wrong) changed.
  bool poll();

  bool playing() const { return device_ != nullptr; }
  const AudioDevice* device() const { return device_.get(); }
  const AudioSettings& settings() const { return settings_; }
  // Why nothing plays, or why not as asked; empty when all is as asked.
  const std::string& notice() const { return notice_; }
  // "JACK (client "halvora"), 48000 Hz, 256 frames", or "no audio".
  std::string status() const;

private:
  void tryOpen();

  PluginRunner& runner_;
  std::string clientName_;
  AudioSettings settings_;
  bool opened_ = false;
  std::unique_ptr<AudioDevice> device_;
  std::string notice_;
  std::chrono::steady_clock::time_point lastTry_{};
};

// What a user may choose from, for --list-devices and the settings panel.
struct DeviceList {
  bool jackRunning = false;
  std::vector<std::string> jackMidiSources;  // "client:port"
  std::vector<std::string> alsaDevices;      // PCM names that play
  std::vector<std::string> alsaDescriptions; // one per device
  std::vector<std::string> sequencerSources; // "client:port name"
  std::string sequencerProblem;              // why there are none, if so
};
DeviceList listDevices();

} // namespace qm::standalone
