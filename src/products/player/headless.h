// The player without a window, for a small box or a service: plays until
// SIGINT or SIGTERM, then stops the audio and keeps the state. What goes
// wrong with the audio is printed on stdout, one line each time it changes.
#pragma once

#include "platform/files.h"
#include "products/player/player.h"

namespace player {

struct HeadlessOptions {
  // Seconds between two lines of xruns and load; 0 prints none.
  double meterSeconds = 0.0;
};

// Before any thread starts (threads inherit it): SIGINT and SIGTERM wait
// for the main loop instead of ending the process.
void blockStopSignals();
// A descriptor that turns readable when SIGINT or SIGTERM arrived.
platform::UniqueFd openStopSignals();

// Returns the process's exit status.
int runHeadless(Player& player, const HeadlessOptions& options);

} // namespace player
