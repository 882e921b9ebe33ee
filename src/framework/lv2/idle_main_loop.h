// The editor's main loop in a host that drives its UI by idle calls (LV2's
// idle interface): descriptors are polled without waiting and timers fire
// when their time came, each time the host calls Turn() on its main thread.
// No thread of ours runs it.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "framework/main_loop.h"

namespace qm::lv2 {

class IdleMainLoop final : public IMainLoop {
public:
  using Clock = std::chrono::steady_clock;

  Handle AddTimer(int milliseconds, std::function<void()> onTick) override;
  Handle AddFileDescriptor(int fd, std::function<void()> onReadable) override;
  void Remove(Handle handle) override;

  // Runs what is due now: every descriptor with input (or closed), then
  // every timer whose time came (once, however late). Callbacks may add
  // and remove registrations.
  void Turn() { Turn(Clock::now()); }
  void Turn(Clock::time_point now);
  // Registrations not removed.
  int Size() const;

private:
  struct Entry {
    Handle handle = 0;
    int fd = -1; // -1 for a timer
    Clock::duration period{};
    Clock::time_point due{};
    std::function<void()> callback;
  };

  Entry* find(Handle handle);

  std::vector<Entry> entries_;
  Handle next_ = 1;
};

} // namespace qm::lv2
