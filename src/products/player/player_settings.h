// The player's own keys in the configuration file: the audio and MIDI
// settings in a section of their own, and the window's size. The plug-ins
// never read or write them. Every save is one atomic rewrite of the file.
#pragma once

#include <optional>
#include <string>

#include "framework/standalone/audio_settings.h"

namespace player {

struct WindowSize {
  int width = 0;
  int height = 0;
};

// Settings missing from the file (or unreadable) keep the record's defaults.
qm::standalone::AudioSettings loadAudioSettings(const std::string& configPath);
bool saveAudioSettings(const std::string& configPath,
                       const qm::standalone::AudioSettings& settings);

std::optional<WindowSize> loadWindowSize(const std::string& configPath);
bool saveWindowSize(const std::string& configPath, WindowSize size);

// Where the last state is kept between runs: beside the configuration file.
std::string lastStatePath(const std::string& configPath);

} // namespace player
