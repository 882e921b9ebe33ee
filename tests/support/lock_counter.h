// Counts the mutex locks (taken or tried) made by the calling thread, so a
// test can show that a real-time path never locks. Link the
// halvora_test_support object library: it stands in for the C library's
// pthread_mutex_lock and pthread_mutex_trylock and passes every call on.
// Under ThreadSanitizer, which watches the same functions, nothing is
// counted and lockCountingWorks() says so.
#pragma once

#include <cstddef>

namespace test_support {

bool lockCountingWorks();
// Locks taken or tried by this thread since it started.
std::size_t lockCount();

class LockScope {
public:
  LockScope() : start_(lockCount()) {}
  std::size_t locks() const { return lockCount() - start_; }

private:
  std::size_t start_;
};

} // namespace test_support
