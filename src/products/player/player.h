// The player's composition: the instrument with its editor (HalvoraPlugin),
// the runner that plays it from an audio device, the audio host that opens
// one, and the last state kept between runs. The headless mode and the
// window both drive one of these from the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/standalone/audio_host.h"
#include "framework/standalone/plugin_runner.h"
#include "products/common/halvora_plugin.h"

namespace player {

class Player {
public:
  // The JACK and sequencer client name unless another is given.
  static constexpr const char* kClientName = "halvora";
  // How the player names itself to the instrument, as a host would.
  static constexpr const char* kHostName = "standalone";

  explicit Player(std::string clientName = kClientName);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  HalvoraPlugin& plugin() { return *plugin_; }
  qm::standalone::PluginRunner& runner() { return runner_; }
  qm::standalone::AudioHost& audio() { return audio_; }
  const std::string& configPath() const;

  // The state the last run left, if any: empty when restored or when there
  // was none, otherwise why it was not used (the instrument then keeps its
  // start-up program).
  std::string restoreLastState();
  // Writes the current state atomically; false when it cannot.
  bool saveLastState();

  // Start-up choices, before the audio runs; false for a program outside
  // the bank or a file that cannot be used (the sound stays as it was).
  bool selectProgram(int index);
  bool loadPreset(const std::string& path);

  // The saved audio settings, with the command line's over them by the caller.
  qm::standalone::AudioSettings savedAudioSettings() const;
  void startAudio(const qm::standalone::AudioSettings& settings);
  void stopAudio() { audio_.close(); }

  // Every 20 ms on the main thread: the instance's idle tick (the editor
  // hears of MIDI and learned controllers) and the audio host's watch. True
  // when the audio's state changed.
  bool tick();

private:
  std::unique_ptr<HalvoraPlugin> plugin_;
  qm::standalone::PluginRunner runner_;
  qm::standalone::AudioHost audio_;
};

} // namespace player
