/*
 * Implements the host's Linux IRunLoop on a virtual millisecond clock, now_. Timers are stored
 * with their next due time and fire only inside advance(), and descriptor handlers run only
 * through signal() or poll(). runUntil() drives both from the steady clock: it polls in short
 * turns and feeds the elapsed real time into advance(). Registering stores an IPtr, so the loop
 * keeps each handler alive until it is unregistered.
 */
#include "host/run_loop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace vst3host {

using namespace Steinberg;
using namespace Steinberg::Linux;

RunLoop::~RunLoop() = default;

int RunLoop::advance(std::uint64_t milliseconds) {
  // The target is fixed before any callback runs. With now_ at 0 and one 10 ms timer, advance(25)
  // fires it at 10 and 20, returns 2, leaves now_ at 25 and the timer due at 30.
  const std::uint64_t target = now_ + milliseconds;
  int calls = 0;
  for (;;) {
    // Re-scan each time: a timer callback may register or unregister timers.
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (next == timers_.end() || next->due > target) break;
    now_ = next->due;
    // Rescheduled before the call, because onTimer may add or remove timers, and then next would
    // no longer point at this timer.
    next->due += next->interval;
    IPtr<ITimerHandler> handler = next->handler; // stays alive through the call
    handler->onTimer();
    ++calls;
  }
  now_ = target;
  return calls;
}

int RunLoop::signal(FileDescriptor fd) {
  // Handlers are collected first, so a handler that changes the registrations inside onFDIsSet
  // does not disturb this loop.
  std::vector<IPtr<IEventHandler>> ready;
  for (const Handler& h : handlers_) {
    if (h.fd == fd) ready.push_back(h.handler);
  }
  for (const auto& handler : ready) handler->onFDIsSet(fd);
  return static_cast<int>(ready.size());
}

int RunLoop::poll(int timeoutMilliseconds) {
  std::vector<pollfd> fds;
  for (const Handler& h : handlers_) fds.push_back(pollfd{h.fd, POLLIN, 0});
  if (fds.empty()) return 0;
  if (::poll(fds.data(), fds.size(), timeoutMilliseconds) <= 0) return 0;
  int calls = 0;
  for (const pollfd& p : fds) {
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) calls += signal(p.fd);
  }
  return calls;
}

void RunLoop::run(int milliseconds) {
  runUntil([] { return false; }, milliseconds);
}

bool RunLoop::runUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  auto previous = Clock::now();
  for (;;) {
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Each turn waits at most 2 ms, so timers fire within about that much of the wall clock.
    const int wait = static_cast<int>(std::min<std::int64_t>(left.count(), 2));
    // With no descriptors, poll() returns at once, so the turn sleeps here instead.
    if (poll(wait) == 0 && handlers_.empty()) {
      ::poll(nullptr, 0, wait);
    }
    const auto after = Clock::now();
    // Time under a millisecond is carried over. A 2.7 ms turn advances 2 ms and keeps 700 µs, so a
    // following 2.4 ms turn advances 3 ms.
    carryMicroseconds_ += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(after - previous).count());
    previous = after;
    advance(carryMicroseconds_ / 1000);
    carryMicroseconds_ %= 1000;
  }
}

tresult PLUGIN_API RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
  if (handler == nullptr || fd < 0) return kInvalidArgument;
  handlers_.push_back(Handler{shared(handler), fd});
  return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(IEventHandler* handler) {
  const auto before = handlers_.size();
  std::erase_if(handlers_, [handler](const Handler& h) { return h.handler.get() == handler; });
  return handlers_.size() < before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
  // A zero interval is refused, because advance() would otherwise fire it again and again at the
  // same due time.
  if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
  timers_.push_back(Timer{shared(handler), milliseconds, now_ + milliseconds});
  return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(ITimerHandler* handler) {
  const auto before = timers_.size();
  std::erase_if(timers_, [handler](const Timer& t) { return t.handler.get() == handler; });
  return timers_.size() < before ? kResultOk : kResultFalse;
}

} // namespace vst3host
