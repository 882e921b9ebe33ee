// The host's main-thread loop as the editor sees it. On Linux a plug-in may
// start no thread of its own for its user interface: the window system
// registers its X connection's descriptor and its timers here, and the
// binding carries them over to the run loop the host offers
// (Steinberg::Linux::IRunLoop); tests drive one with poll().
//
// Callbacks run on the main thread. A callback may remove any registration,
// its own included; a removed registration is never called again.
#pragma once

#include <functional>

namespace qm {

class IMainLoop {
public:
  using Handle = int; // > 0; 0 means the registration failed

  virtual ~IMainLoop() = default;

  // Calls onTick every milliseconds until removed.
  virtual Handle AddTimer(int milliseconds, std::function<void()> onTick) = 0;
  // Calls onReadable whenever fd has input (or was closed) until removed.
  virtual Handle AddFileDescriptor(int fd, std::function<void()> onReadable) = 0;
  // Unknown or already removed handles are ignored.
  virtual void Remove(Handle handle) = 0;
};

} // namespace qm
