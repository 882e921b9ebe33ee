/*
 * A single-threaded loop over poll(). Timers and descriptor callbacks live in two maps keyed by
 * handles from one counter, so a single Remove clears either kind. Each turn sleeps until the
 * earliest timer or the wait limit, runs callbacks for ready descriptors, then runs the timers
 * that are due. Callbacks run inside turn and may add or remove registrations as it goes.
 */
#include "framework/standalone/poll_main_loop.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace qm::standalone {

namespace {
// This caps each wait when no timer is due sooner, so run rechecks stopped_ at least this often.
constexpr auto kLongestWait = std::chrono::milliseconds(100);
}

IMainLoop::Handle PollMainLoop::AddTimer(int milliseconds, std::function<void()> onTick) {
  // 0 means refused; next_ starts at 1, so a registration never gets handle 0.
  if (milliseconds <= 0 || !onTick) return 0;
  const Handle handle = next_++;
  const auto interval = std::chrono::milliseconds(milliseconds);
  // The first tick comes one interval after registration.
  timers_[handle] = {interval, Clock::now() + interval, std::move(onTick)};
  return handle;
}

IMainLoop::Handle PollMainLoop::AddFileDescriptor(int fd, std::function<void()> onReadable) {
  if (fd < 0 || !onReadable) return 0;
  const Handle handle = next_++;
  descriptors_[handle] = {fd, std::move(onReadable)};
  return handle;
}

void PollMainLoop::Remove(Handle handle) {
  timers_.erase(handle);
  descriptors_.erase(handle);
}

void PollMainLoop::run() {
  while (!stopped_) turn(kLongestWait);
}

void PollMainLoop::turn(Clock::duration waitLimit) {
  auto wake = Clock::now() + waitLimit;
  // A timer due in 30 ms with a 100 ms limit gives a 30 ms wait. An overdue timer makes the wait
  // negative, and it is clamped to 0 at the poll call.
  for (const auto& [handle, timer] : timers_) wake = std::min(wake, timer.due);
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();

  // Rebuilt each turn from the current map; handles[i] is the registration for polled[i].
  std::vector<pollfd> polled;
  std::vector<Handle> handles;
  for (const auto& [handle, descriptor] : descriptors_) {
    polled.push_back({descriptor.fd, POLLIN, 0});
    handles.push_back(handle);
  }
  ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 0)));
  // A callback may remove any registration: each is looked up again first.
  for (size_t i = 0; i < polled.size(); ++i) {
    // Hangup and error also call the callback, so its owner sees end of file or failure.
    if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const auto it = descriptors_.find(handles[i]);
    if (it == descriptors_.end()) continue;
    // The callback is copied first, so it survives if it removes its own registration.
    const std::function<void()> onReadable = it->second.onReadable;
    onReadable();
  }
  const auto now = Clock::now();
  std::vector<Handle> due;
  for (const auto& [handle, timer] : timers_)
    if (timer.due <= now) due.push_back(handle);
  for (Handle handle : due) {
    const auto it = timers_.find(handle);
    if (it == timers_.end()) continue;
    // Rescheduled from now rather than from the old due time, so a late turn causes no burst of
    // catch-up ticks.
    it->second.due = now + it->second.interval;
    const std::function<void()> onTick = it->second.onTick;
    onTick();
  }
}

} // namespace qm::standalone
