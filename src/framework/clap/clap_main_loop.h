// The host's main loop as a qm::IMainLoop: timers through the host's
// timer support and descriptors through its posix-fd support, each
// removable, and all removed when the loop goes. The host calls the
// plug-in's onTimer and onFd, which the binding hands to dispatch. The
// binding's idle tick and the open editor's X connection and frame timer
// live in one loop each; no thread of ours runs them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/clap/clap_abi.h"
#include "framework/main_loop.h"

namespace qm::clap {

class HostMainLoop final : public IMainLoop {
public:
  // Registrations fail (handle 0) for what the host does not support.
  HostMainLoop(const Host* host, const HostTimerSupport* timers, const HostPosixFdSupport* fds);
  ~HostMainLoop() override;
  HostMainLoop(const HostMainLoop&) = delete;
  HostMainLoop& operator=(const HostMainLoop&) = delete;

  Handle AddTimer(int milliseconds, std::function<void()> onTick) override;
  Handle AddFileDescriptor(int fd, std::function<void()> onReadable) override;
  void Remove(Handle handle) override;
  void removeAll();

  // The host's calls: true when the timer or descriptor was one of this
  // loop's (its callback ran).
  bool dispatchTimer(Id timerId);
  bool dispatchFd(int fd);
  int size() const { return static_cast<int>(entries_.size()); }

private:
  struct Entry {
    Handle handle = 0;
    bool timer = false;
    Id timerId = kInvalidId;
    int fd = -1;
    std::shared_ptr<std::function<void()>> callback;
  };

  void unregister(const Entry& entry);

  const Host* host_;
  const HostTimerSupport* timers_;
  const HostPosixFdSupport* fds_;
  std::vector<Entry> entries_;
  Handle next_ = 1;
};

} // namespace qm::clap
