// The player with its editor in a top-level window of its own.
#pragma once

#include "framework/standalone/audio_settings.h"
#include "products/player/player.h"

namespace player {

// Opens the window, starts the audio with these settings and runs until the
// window is closed; returns the process's exit status.
int runWindow(Player& player, const qm::standalone::AudioSettings& settings);

} // namespace player
