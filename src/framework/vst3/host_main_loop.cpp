/*
 * Adapts the host's run loop to IMainLoop. Each callback is wrapped in a reference-counted
 * Callback handed to the host, and entries_ maps each handle to its Callback and kind. Remove and
 * removeAll unregister from the host, detach the Callback so later host calls into it do nothing,
 * and drop this side's reference. The run loop is referenced from construction until destruction,
 * after every registration is undone.
 */
#include "framework/vst3/host_main_loop.h"

#include <memory>
#include <utility>

#include "framework/vst3/com_object.h"

namespace qm::vst3 {

using namespace Steinberg;

// One timer or descriptor handler in the host's run loop. A detached one
// does nothing.
class HostMainLoop::Callback final
    : public ComObject<Callback, Linux::ITimerHandler, Linux::IEventHandler> {
public:
  // The function is held through a shared_ptr so that call() can keep it alive across a detach.
  explicit Callback(std::function<void()> f)
      : f_(std::make_shared<std::function<void()>>(std::move(f))) {}

  void PLUGIN_API onTimer() override { call(); }
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { call(); }
  void detach() { f_.reset(); }

private:
  // The function outlives a call that removes its own registration.
  void call() {
    // The local copy keeps the function alive even when it removes its own handle during the call.
    const std::shared_ptr<std::function<void()>> f = f_;
    if (f && *f) (*f)();
  }

  std::shared_ptr<std::function<void()>> f_;
};

HostMainLoop::HostMainLoop(Linux::IRunLoop* runLoop) : loop_(runLoop) {
  loop_->addRef();
}

HostMainLoop::~HostMainLoop() {
  removeAll();
  loop_->release();
}

IMainLoop::Handle HostMainLoop::AddTimer(int milliseconds, std::function<void()> onTick) {
  if (milliseconds <= 0 || !onTick) return 0;
  // new gives reference count 1, which entries_ owns; any reference the host keeps is its own.
  auto* callback = new Callback(std::move(onTick));
  if (loop_->registerTimer(callback, static_cast<Linux::TimerInterval>(milliseconds)) !=
      kResultOk) {
    // On refusal the Callback is detached and released, and it is deleted unless the host took a
    // reference.
    callback->detach();
    callback->release();
    return 0;
  }
  return add(callback, true);
}

IMainLoop::Handle HostMainLoop::AddFileDescriptor(int fd, std::function<void()> onReadable) {
  if (fd < 0 || !onReadable) return 0;
  auto* callback = new Callback(std::move(onReadable));
  if (loop_->registerEventHandler(callback, fd) != kResultOk) {
    callback->detach();
    callback->release();
    return 0;
  }
  return add(callback, false);
}

void HostMainLoop::Remove(Handle handle) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->handle != handle) continue;
    // The entry is copied before erase invalidates the iterator, and leaves entries_ before undo
    // runs.
    const Entry entry = *it;
    entries_.erase(it);
    undo(entry);
    return;
  }
}

void HostMainLoop::removeAll() {
  while (!entries_.empty()) {
    const Entry entry = entries_.back();
    // Popped before undo, so registrations are undone newest first.
    entries_.pop_back();
    undo(entry);
  }
}

IMainLoop::Handle HostMainLoop::add(Callback* callback, bool timer) {
  // Handles start at 1, keeping 0 free to signal failure.
  const Handle handle = nextHandle_++;
  entries_.push_back({handle, callback, timer});
  return handle;
}

void HostMainLoop::undo(const Entry& entry) {
  if (entry.timer) {
    loop_->unregisterTimer(entry.callback);
  } else {
    loop_->unregisterEventHandler(entry.callback);
  }
  // Detached before release, so a reference still held by the host fires nothing.
  entry.callback->detach();
  entry.callback->release();
}

} // namespace qm::vst3
