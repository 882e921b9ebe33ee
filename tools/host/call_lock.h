// The lock some hosts hold while they call into a plug-in and take again
// when the plug-in calls them back: Ardour 7 holds one around
// setParamNormalized, setState and its program calls, and its component
// handler takes it in restartComponent and performEdit. A plug-in that calls
// back from inside such a call waits on a lock its own thread holds, and the
// host freezes.
//
// This one does not freeze: a callback on the thread that holds the lock is
// written down as a violation and refused, so a test can fail instead of
// hanging. A callback from another thread waits for the lock, as it would in
// the real host.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vst3host {

class CallLock {
public:
  // Held for the host's call into the plug-in.
  class Scope {
  public:
    explicit Scope(CallLock* lock) : lock_(lock) {
      if (lock_) lock_->lock();
    }
    ~Scope() {
      if (lock_) lock_->unlock();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    CallLock* lock_;
  };

  // A callback from the plug-in: false (and a violation written down) when
  // this thread holds the lock; otherwise the lock is taken and released.
  bool enterCallback(const char* what) {
    if (owner_.load() == std::this_thread::get_id()) {
      std::lock_guard guard(violationsMutex_);
      violations_.push_back(what);
      return false;
    }
    std::lock_guard wait(mutex_);
    return true;
  }

  std::vector<std::string> violations() const {
    std::lock_guard guard(violationsMutex_);
    return violations_;
  }

private:
  void lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
  }
  void unlock() {
    owner_.store(std::thread::id());
    mutex_.unlock();
  }

  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  mutable std::mutex violationsMutex_;
  std::vector<std::string> violations_;
};

} // namespace vst3host
