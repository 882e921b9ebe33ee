// The host's Linux run loop (Steinberg::Linux::IRunLoop) as a qm::IMainLoop:
// timers and descriptor handlers registered with the host, each removable,
// and all removed when the loop goes. The binding's idle tick and the open
// editor's X connection and frame timer live in one each.
//
// The host holds a reference to every handler it was given and may keep it
// after the registration was removed; a removed handler never calls back.
#pragma once

#include <vector>

#include "framework/main_loop.h"
#include "pluginterfaces/gui/iplugview.h"

namespace qm::vst3 {

class HostMainLoop final : public IMainLoop {
public:
  // Holds a reference to runLoop.
  explicit HostMainLoop(Steinberg::Linux::IRunLoop* runLoop);
  ~HostMainLoop() override;
  HostMainLoop(const HostMainLoop&) = delete;
  HostMainLoop& operator=(const HostMainLoop&) = delete;

  Steinberg::Linux::IRunLoop* runLoop() const { return loop_; }
  // Registrations in place.
  int size() const { return static_cast<int>(entries_.size()); }

  Handle AddTimer(int milliseconds, std::function<void()> onTick) override;
  Handle AddFileDescriptor(int fd, std::function<void()> onReadable) override;
  void Remove(Handle handle) override;
  void removeAll();

private:
  class Callback;
  struct Entry {
    Handle handle;
    Callback* callback;
    bool timer;
  };

  Handle add(Callback* callback, bool timer);
  void undo(const Entry& entry);

  Steinberg::Linux::IRunLoop* loop_;
  std::vector<Entry> entries_;
  Handle nextHandle_ = 1;
};

} // namespace qm::vst3
