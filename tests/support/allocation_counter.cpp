/*
 * Counts heap allocations per thread by replacing the global operator new and new[], plain and
 * nothrow, with versions that bump a counter and then call malloc; allocationCount() reads that
 * counter, and the matching deletes hand memory back to free. Under ThreadSanitizer none of the
 * replacements are compiled, so nothing ever increments the counter and it stays at zero.
 */
#include "support/allocation_counter.h"

#include <cstdlib>
#include <new>

// ThreadSanitizer brings its own operator new; under it nothing is counted
// (the other builds check the real-time paths).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HALVORA_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define HALVORA_UNDER_TSAN 1
#endif

namespace {
// Thread-local, so allocations made on other threads never change the count seen by the thread
// that reads it.
thread_local std::size_t tAllocations = 0;

#ifndef HALVORA_UNDER_TSAN
void* countedAlloc(std::size_t size) {
  ++tAllocations;
  // A zero-byte request still asks malloc for one byte, so it gets a distinct non-null pointer; a
  // failed malloc throws as the throwing forms must.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
#endif
} // namespace

namespace test_support {
std::size_t allocationCount() {
  return tAllocations;
}
} // namespace test_support

#ifndef HALVORA_UNDER_TSAN

void* operator new(std::size_t size) {
  return countedAlloc(size);
}
void* operator new[](std::size_t size) {
  return countedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The nothrow forms count the request as well, but on failure they return null instead of
  // throwing.
  ++tAllocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++tAllocations;
  return std::malloc(size == 0 ? 1 : size);
}
// Memory from every replaced new came from malloc, so each delete form releases it with free.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

#endif
