/*
 * Keeps a fixed table of path slots that the signal handler reads without allocating. A
 * constructor copies its path into a free slot before marking it used, and the destructor clears
 * the mark. The handler unlinks every marked path and then re-raises its signal.
 */
#include "render/interrupt_cleanup.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

namespace render {

namespace {

constexpr int kSlots = 16;
constexpr std::size_t kPathRoom = 4096;
constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

// Written before `used` is set and read by the handler only after it sees it.
std::array<std::array<char, kPathRoom>, kSlots> paths{};
std::array<std::atomic<bool>, kSlots> used{};

extern "C" void removeAndDie(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (used[static_cast<std::size_t>(i)].load()) unlink(paths[static_cast<std::size_t>(i)].data());
  }
  // Restoring the default action before raising ends the process by this signal.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void installOnce() {
  static const bool installed = [] {
    for (int s : kSignals) {
      struct sigaction action {};
      action.sa_handler = removeAndDie;
      sigemptyset(&action.sa_mask);
      sigaction(s, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

} // namespace

InterruptCleanup::InterruptCleanup(const std::string& path) {
  installOnce();
  // A path that cannot fit together with its terminating zero is left unregistered.
  if (path.size() >= kPathRoom) return;
  for (int i = 0; i < kSlots; ++i) {
    auto& slot = used[static_cast<std::size_t>(i)];
    if (slot.load()) continue;
    std::memcpy(paths[static_cast<std::size_t>(i)].data(), path.c_str(), path.size() + 1);
    slot.store(true);
    slot_ = i;
    return;
  }
}

InterruptCleanup::~InterruptCleanup() {
  if (slot_ >= 0) used[static_cast<std::size_t>(slot_)].store(false);
}

} // namespace render
