#include "framework/vst3/host_main_loop.h"

#include <atomic>
#include <memory>
#include <utility>

namespace qm::vst3 {

using namespace Steinberg;

// One timer or descriptor handler in the host's run loop. A detached one
// does nothing.
class HostMainLoop::Callback final : public Linux::ITimerHandler, public Linux::IEventHandler {
public:
  explicit Callback(std::function<void()> f)
      : f_(std::make_shared<std::function<void()>>(std::move(f))) {}

  void PLUGIN_API onTimer() override { call(); }
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { call(); }
  void detach() { f_.reset(); }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
      *obj = static_cast<Linux::ITimerHandler*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
      *obj = static_cast<Linux::IEventHandler*>(this);
    } else {
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++refCount_; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --refCount_;
    if (left == 0) delete this;
    return left;
  }

private:
  ~Callback() = default;
  // The function outlives a call that removes its own registration.
  void call() {
    const std::shared_ptr<std::function<void()>> f = f_;
    if (f && *f) (*f)();
  }

  std::atomic<uint32> refCount_{1};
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
  auto* callback = new Callback(std::move(onTick));
  if (loop_->registerTimer(callback, static_cast<Linux::TimerInterval>(milliseconds)) !=
      kResultOk) {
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
    const Entry entry = *it;
    entries_.erase(it);
    undo(entry);
    return;
  }
}

void HostMainLoop::removeAll() {
  while (!entries_.empty()) {
    const Entry entry = entries_.back();
    entries_.pop_back();
    undo(entry);
  }
}

IMainLoop::Handle HostMainLoop::add(Callback* callback, bool timer) {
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
  entry.callback->detach();
  entry.callback->release();
}

} // namespace qm::vst3
