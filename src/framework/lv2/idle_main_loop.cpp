/*
 * Keeps timers and file descriptors in one list of entries, and runs them from Turn, which the
 * host's idle calls drive on its UI thread. Remove only empties an entry's callback, so a callback
 * may remove itself or others in the middle of a turn. find and Size skip emptied entries, and
 * Turn erases them only at its end. Handles come from a counter that starts at 1, so 0 is free to
 * report a refused registration.
 */
#include "framework/lv2/idle_main_loop.h"

#include <poll.h>

#include <algorithm>

namespace qm::lv2 {

IMainLoop::Handle IdleMainLoop::AddTimer(int milliseconds, std::function<void()> onTick) {
  // A zero or negative period, or an empty callback, is refused with handle 0. The first tick
  // comes one whole period after registration.
  if (milliseconds <= 0 || !onTick) return 0;
  Entry entry;
  entry.handle = next_++;
  entry.period = std::chrono::milliseconds(milliseconds);
  entry.due = Clock::now() + entry.period;
  entry.callback = std::move(onTick);
  entries_.push_back(std::move(entry));
  return entries_.back().handle;
}

IMainLoop::Handle IdleMainLoop::AddFileDescriptor(int fd, std::function<void()> onReadable) {
  if (fd < 0 || !onReadable) return 0;
  Entry entry;
  entry.handle = next_++;
  entry.fd = fd;
  entry.callback = std::move(onReadable);
  entries_.push_back(std::move(entry));
  return entries_.back().handle;
}

void IdleMainLoop::Remove(Handle handle) {
  // Only emptied here: a callback running now may remove itself.
  if (Entry* entry = find(handle)) entry->callback = nullptr;
}

IdleMainLoop::Entry* IdleMainLoop::find(Handle handle) {
  for (Entry& entry : entries_)
    if (entry.handle == handle && entry.callback) return &entry;
  return nullptr;
}

int IdleMainLoop::Size() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.callback; }));
}

void IdleMainLoop::Turn(Clock::time_point now) {
  // What was registered when the turn began; later ones wait for the next.
  std::vector<Handle> due;
  std::vector<pollfd> fds;
  for (const Entry& entry : entries_) {
    if (!entry.callback) continue;
    if (entry.fd >= 0) {
      fds.push_back({entry.fd, POLLIN, 0});
    } else if (entry.due <= now) {
      due.push_back(entry.handle);
    }
  }
  // A timeout of 0 makes poll only check readiness, so it never blocks the host's thread. If poll
  // fails and returns -1, no descriptor callback runs this turn.
  if (!fds.empty() && poll(fds.data(), fds.size(), 0) > 0) {
    for (const pollfd& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // Only the first live entry with this descriptor runs.
      for (const Entry& entry : entries_)
        if (entry.fd == p.fd && entry.callback) {
          // A copy: the callback may remove its entry or add others.
          const std::function<void()> callback = entry.callback;
          callback();
          break;
        }
    }
  }
  for (Handle handle : due) {
    // A timer removed by an earlier callback in this turn is not found here, and it is skipped.
    Entry* entry = find(handle);
    if (!entry) continue;
    // The next due time moves one period past the old one, but it is never earlier than now. For
    // example, with a 100 ms period and a tick 350 ms late, the timer fires once here. It is then
    // due again on the next turn, with no three catch-up ticks.
    entry->due = std::max(entry->due + entry->period, now);
    const std::function<void()> callback = entry->callback;
    callback();
  }
  // Entries emptied by Remove, including during this turn, are dropped only here, after every loop
  // over entries_ has finished.
  std::erase_if(entries_, [](const Entry& e) { return !e.callback; });
}

} // namespace qm::lv2
