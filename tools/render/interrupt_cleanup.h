// Files to remove when the renderer is interrupted: Ctrl-C (SIGINT), SIGTERM
// or a closed terminal (SIGHUP) would otherwise leave a half-written hidden
// temporary beside the output. The handler only unlinks the registered paths
// and then dies of the same signal, as the shell expects.
#pragma once

#include <string>

namespace render {

class InterruptCleanup {
public:
  // Installs the handlers (once) and registers the path; a path too long for
  // the handler's fixed room, or one past the last slot, stays unregistered.
  explicit InterruptCleanup(const std::string& path);
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

private:
  int slot_ = -1;
};

} // namespace render
