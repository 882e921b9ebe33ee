/*
 * Counts mutex locks per thread by defining pthread_mutex_lock and pthread_mutex_trylock: each
 * call increments a thread-local counter read by lockCount(), then forwards to the next definition
 * found through dlsym with RTLD_NEXT. Under ThreadSanitizer these wrappers are left out, and
 * lockCountingWorks() returns false so tests can skip the check.
 */
#include "support/lock_counter.h"

#include <dlfcn.h>
#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HALVORA_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define HALVORA_UNDER_TSAN 1
#endif

namespace {
thread_local std::size_t tLocks = 0;
} // namespace

namespace test_support {
std::size_t lockCount() {
  return tLocks;
}
} // namespace test_support

#ifdef HALVORA_UNDER_TSAN

bool test_support::lockCountingWorks() {
  return false;
}

#else

bool test_support::lockCountingWorks() {
  return true;
}

namespace {
using LockFunction = int (*)(pthread_mutex_t*);

// Looked up on first use, without a guard variable (which would lock).
LockFunction next(const char* name, LockFunction& slot) {
  // RTLD_NEXT looks past this object, so it finds the library's real function rather than this
  // wrapper; the result is cached in slot.
  if (!slot) slot = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
  return slot;
}
LockFunction gLock = nullptr;
LockFunction gTryLock = nullptr;
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  // The count goes up before forwarding, so a trylock that fails to get the mutex is still
  // counted.
  ++tLocks;
  return next("pthread_mutex_lock", gLock)(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  ++tLocks;
  return next("pthread_mutex_trylock", gTryLock)(mutex);
}

#endif
