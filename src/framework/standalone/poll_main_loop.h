// The player's main loop: the run loop a host would offer, driven by
// poll(). The window systems register their X connections and timers here
// (qm::IMainLoop), the player its idle tick; run() turns it until stop().
#pragma once

#include <chrono>
#include <functional>
#include <map>

#include "framework/main_loop.h"

namespace qm::standalone {

class PollMainLoop final : public IMainLoop {
public:
  using Clock = std::chrono::steady_clock;

  Handle AddTimer(int milliseconds, std::function<void()> onTick) override;
  Handle AddFileDescriptor(int fd, std::function<void()> onReadable) override;
  void Remove(Handle handle) override;

  // Turns the loop until stop() or, with a limit, until the time is up.
  void run();
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  // One turn: waits at most until the next timer (or waitLimit) for input,
  // then calls what is due.
  void turn(Clock::duration waitLimit);

private:
  struct Timer {
    Clock::duration interval;
    Clock::time_point due;
    std::function<void()> onTick;
  };
  struct Descriptor {
    int fd;
    std::function<void()> onReadable;
  };

  Handle next_ = 1;
  std::map<Handle, Timer> timers_;
  std::map<Handle, Descriptor> descriptors_;
  bool stopped_ = false;
};

} // namespace qm::standalone
