// One open audio device the player plays through: a JACK client or an ALSA
// PCM with its sequencer port. Opening starts it; destroying it stops it and
// switches the instance off. The device calls the runner on its own audio
// thread; everything here is for the main thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "framework/standalone/audio_settings.h"
#include "framework/standalone/plugin_runner.h"

namespace qm::standalone {

class AudioDevice {
public:
  virtual ~AudioDevice() = default;

  virtual Backend backend() const = 0;
  // "JACK server "name"", "ALSA "hw:1"": what plays, for the status line.
  virtual std::string name() const = 0;
  virtual double sampleRate() const = 0;
  virtual int bufferSize() const = 0;
  // What is wrong with MIDI input while the audio plays (empty: nothing).
  virtual std::string midiProblem() const { return {}; }

  // Why the device stopped playing (server gone, device unplugged), once it
  // has; empty while it plays. Set from any thread, read here.
  std::string failure() const {
    if (!failed_.load(std::memory_order_acquire)) return {};
    std::lock_guard<std::mutex> lock(failureMutex_);
    return failure_;
  }

protected:
  // Not from a real-time callback: it takes a lock.
  void fail(std::string reason) {
    {
      std::lock_guard<std::mutex> lock(failureMutex_);
      if (failed_.load(std::memory_order_relaxed)) return;
      failure_ = std::move(reason);
    }
    failed_.store(true, std::memory_order_release);
  }

private:
  std::atomic<bool> failed_{false};
  mutable std::mutex failureMutex_;
  std::string failure_;
};

// The result of trying to open a device: the device, or why not.
struct OpenResult {
  std::unique_ptr<AudioDevice> device;
  std::string error;
};

// Opens a client of the running JACK server (none is started), registers
// the instance's outputs and a MIDI input under clientName, connects them as
// the settings ask and starts it.
OpenResult openJack(PluginRunner& runner, const AudioSettings& settings,
                    const std::string& clientName);
// Opens the settings' ALSA playback device at their rate and period and the
// sequencer's MIDI input port, and starts the audio thread.
OpenResult openAlsa(PluginRunner& runner, const AudioSettings& settings,
                    const std::string& clientName);

// Keeps JACK's and alsa-lib's own messages off the terminal.
void quietAudioLibraries();

// Whether a JACK server answers (without starting one).
bool jackServerRunning();

} // namespace qm::standalone
