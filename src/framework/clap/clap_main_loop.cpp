/*
 * Keeps a list of timer and descriptor registrations, each under a handle counted up from 1, and
 * forwards each add and remove to the host's timer and posix-fd tables. The host's timer and fd
 * calls reach the matching entry through dispatchTimer and dispatchFd, which look it up by timer
 * id or descriptor. Removal erases the entry before unregistering it. The destructor removes every
 * entry, so no host registration outlives the loop.
 */
#include "framework/clap/clap_main_loop.h"

#include <algorithm>

namespace qm::clap {

HostMainLoop::HostMainLoop(const Host* host, const HostTimerSupport* timers,
                           const HostPosixFdSupport* fds)
    : host_(host), timers_(timers), fds_(fds) {}

HostMainLoop::~HostMainLoop() {
  removeAll();
}

IMainLoop::Handle HostMainLoop::AddTimer(int milliseconds, std::function<void()> onTick) {
  // A zero or negative period, or a host without timer support, gives handle 0, which callers read
  // as failure.
  if (!timers_ || !timers_->registerTimer || milliseconds <= 0) return 0;
  Id id = kInvalidId;
  if (!timers_->registerTimer(host_, static_cast<uint32_t>(milliseconds), &id) || id == kInvalidId)
    return 0;
  Entry entry;
  // Handles start at 1 and never repeat, so 0 can stand for failure.
  entry.handle = next_++;
  entry.timer = true;
  entry.timerId = id;
  entry.callback = std::make_shared<std::function<void()>>(std::move(onTick));
  entries_.push_back(std::move(entry));
  return entries_.back().handle;
}

IMainLoop::Handle HostMainLoop::AddFileDescriptor(int fd, std::function<void()> onReadable) {
  if (!fds_ || !fds_->registerFd || fd < 0) return 0;
  // One registration per descriptor: the host keeps one.
  const bool known = std::any_of(entries_.begin(), entries_.end(),
                                 [fd](const Entry& e) { return !e.timer && e.fd == fd; });
  if (known || !fds_->registerFd(host_, fd, kPosixFdRead | kPosixFdError)) return 0;
  Entry entry;
  entry.handle = next_++;
  entry.fd = fd;
  entry.callback = std::make_shared<std::function<void()>>(std::move(onReadable));
  entries_.push_back(std::move(entry));
  return entries_.back().handle;
}

void HostMainLoop::unregister(const Entry& entry) {
  if (entry.timer) {
    if (timers_ && timers_->unregisterTimer) timers_->unregisterTimer(host_, entry.timerId);
  } else if (fds_ && fds_->unregisterFd) {
    fds_->unregisterFd(host_, entry.fd);
  }
}

void HostMainLoop::Remove(Handle handle) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [handle](const Entry& e) { return e.handle == handle; });
  if (found == entries_.end()) return;
  // Copied because erase invalidates found, while unregister still needs the timer id or
  // descriptor.
  const Entry entry = *found;
  entries_.erase(found);
  unregister(entry);
}

void HostMainLoop::removeAll() {
  while (!entries_.empty()) Remove(entries_.back().handle);
}

bool HostMainLoop::dispatchTimer(Id timerId) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [timerId](const Entry& e) {
    return e.timer && e.timerId == timerId;
  });
  if (found == entries_.end()) return false;
  // The callback may remove its own registration: it lives until it returns.
  const std::shared_ptr<std::function<void()>> callback = found->callback;
  // An empty std::function is skipped, since calling one would throw std::bad_function_call.
  if (*callback) (*callback)();
  return true;
}

bool HostMainLoop::dispatchFd(int fd) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [fd](const Entry& e) { return !e.timer && e.fd == fd; });
  if (found == entries_.end()) return false;
  const std::shared_ptr<std::function<void()>> callback = found->callback;
  if (*callback) (*callback)();
  return true;
}

} // namespace qm::clap
