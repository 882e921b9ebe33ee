// A main loop for the window tests: timers and descriptors run from poll()
// in real time, as a host's loop would run them.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "framework/main_loop.h"

namespace x11_test {

// Handles come from one counter shared by timers and descriptors. A handle is therefore unique
// across both maps, and Remove can erase from both without knowing which kind it is.
class PollMainLoop : public qm::IMainLoop {
public:
  using Clock = std::chrono::steady_clock;

  Handle AddTimer(int milliseconds, std::function<void()> onTick) override {
    const Handle h = next_++;
    timers_[h] = {std::chrono::milliseconds(milliseconds),
                  Clock::now() + std::chrono::milliseconds(milliseconds), std::move(onTick)};
    return h;
  }
  Handle AddFileDescriptor(int fd, std::function<void()> onReadable) override {
    const Handle h = next_++;
    fds_[h] = {fd, std::move(onReadable)};
    return h;
  }
  void Remove(Handle handle) override {
    timers_.erase(handle);
    fds_.erase(handle);
  }
  int registrations() const { return static_cast<int>(timers_.size() + fds_.size()); }

  // Turns the loop until done() or the time is up; true when done().
  bool runUntil(const std::function<bool()>& done, int timeoutMilliseconds = 3000) {
    // done() is tested before the deadline, so a condition already true returns true even with a
    // zero timeout. A turn can overrun the deadline by one 2 ms poll plus the callbacks it runs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      turn(2);
    }
    return true;
  }
  void run(int milliseconds) {
    runUntil([] { return false; }, milliseconds);
  }

private:
  struct Timer {
    Clock::duration interval;
    Clock::time_point due;
    std::function<void()> f;
  };
  struct Fd {
    int fd;
    std::function<void()> f;
  };

  void turn(int waitMs) {
    std::vector<pollfd> polled;
    std::vector<Handle> handles;
    for (const auto& [h, fd] : fds_) {
      polled.push_back({fd.fd, POLLIN, 0});
      handles.push_back(h);
    }
    ::poll(polled.data(), polled.size(), waitMs);
    for (size_t i = 0; i < polled.size(); ++i) {
      if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // Looked up again because an earlier callback in this turn may have removed this
      // registration.
      auto it = fds_.find(handles[i]);
      if (it == fds_.end()) continue;
      // Copied before the call, so the callback stays alive if it removes its own registration.
      auto f = it->second.f;
      f();
    }
    const auto now = Clock::now();
    // Due handles are collected before any runs, so callbacks may add or remove timers without
    // disturbing the walk over the map.
    std::vector<Handle> due;
    for (auto& [h, t] : timers_) {
      if (t.due <= now) due.push_back(h);
    }
    for (Handle h : due) {
      auto it = timers_.find(h);
      if (it == timers_.end()) continue;
      // The next due time counts from this turn, not from the old due time, so a late timer fires
      // once rather than repeatedly catching up.
      it->second.due = now + it->second.interval;
      auto f = it->second.f;
      f();
    }
  }

  Handle next_ = 1;
  std::map<Handle, Timer> timers_;
  std::map<Handle, Fd> fds_;
};

} // namespace x11_test
