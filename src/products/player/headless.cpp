/*
 * Runs the player without a window until SIGINT or SIGTERM arrives. The stop signals are blocked
 * and read through a signalfd, and the main loop polls that descriptor using the idle tick as its
 * timeout, so each pass either ends the loop or ticks the player. A true return from tick reprints
 * the audio report, and load and xrun figures are printed every meterSeconds. Once a signal
 * arrives, audio stops and the last state is saved; the exit code is 0 only if saving succeeded.
 */
#include "products/player/headless.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/files.h"

namespace player {

namespace {
constexpr int kTickMilliseconds = qm::PluginAPIBase::kIdleTickMilliseconds;

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void say(const std::string& line) {
  std::printf("halvora: %s\n", line.c_str());
  std::fflush(stdout);
}

// Where a user changes what the audio host could not do.
void reportAudio(const qm::standalone::AudioHost& audio) {
  if (audio.playing()) say("playing through " + audio.status());
  if (!audio.notice().empty()) {
    say(audio.notice() + (audio.playing() ? "" : "; silent until it can play") +
        " (choose with --backend and --device, or start a JACK server)");
  }
}
} // namespace

// The mask applies to the calling thread and is inherited by threads it creates afterwards, which
// is how the signals stay pending for the signalfd instead of killing the process.
void blockStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

platform::UniqueFd openStopSignals() {
  // The signals arrive as readable data on the main thread, never as a
  // handler interrupting whatever it was doing.
  const sigset_t set = stopSignals();
  // Passing -1 creates a new descriptor; SFD_CLOEXEC keeps it out of child processes.
  return platform::UniqueFd(signalfd(-1, &set, SFD_CLOEXEC));
}

int runHeadless(Player& player, const HeadlessOptions& options) {
  platform::UniqueFd signals = openStopSignals();
  if (!signals.valid()) {
    say("cannot watch for SIGINT and SIGTERM");
    return 1;
  }

  reportAudio(player.audio());
  using Clock = std::chrono::steady_clock;
  auto lastMeter = Clock::now();
  // A baseline, so the first report's increase counts only xruns since the loop began.
  int64_t lastXruns = player.runner().meter().xruns();
  for (;;) {
    pollfd fd{signals.get(), POLLIN, 0};
    // A positive result means a stop signal is pending; a timeout (0) or an error (-1) falls
    // through to the tick.
    if (poll(&fd, 1, kTickMilliseconds) > 0) break;
    if (player.tick()) reportAudio(player.audio());
    // A meterSeconds of zero or less turns the periodic report off.
    if (options.meterSeconds > 0.0 &&
        Clock::now() - lastMeter >= std::chrono::duration<double>(options.meterSeconds)) {
      lastMeter = Clock::now();
      qm::standalone::LoadMeter& meter = player.runner().meter();
      const int64_t xruns = meter.xruns();
      std::printf("halvora: load %.0f %% (peak %.0f %%), xruns %lld (+%lld)\n",
                  meter.lastLoad() * 100.0, meter.takePeakLoad() * 100.0,
                  static_cast<long long>(xruns), static_cast<long long>(xruns - lastXruns));
      std::fflush(stdout);
      lastXruns = xruns;
    }
  }

  player.stopAudio();
  // A failed save makes the process exit with 1 even though the stop itself went normally.
  if (!player.saveLastState()) {
    say("the state could not be saved");
    return 1;
  }
  say("stopped; state saved");
  return 0;
}

} // namespace player
