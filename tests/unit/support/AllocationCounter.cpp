/*
 * Replaces the global operator new and delete, so that a request passes through one of two helpers
 * that add to a shared total while a counter is alive and then take memory from the C heap. A
 * counter notes the total when it is made and reports the growth since, so the total itself is
 * never reset. Both atomics are shared by all threads, so allocations on other threads during a
 * counter's life are included.
 */
#include "tests/unit/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// A depth and not a flag, so the end of an inner counter does not stop the counting for an outer
// one.
std::atomic<int> countingDepth{0};
std::atomic<std::size_t> allocations{0};

void* Allocate(std::size_t size) {
  // The request is counted before malloc runs, so a failed one counts too.
  if (countingDepth.load(std::memory_order_relaxed) > 0) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
  // malloc(0) may return null, which the throwing forms would turn into std::bad_alloc, while a
  // zero-size new has to succeed.
  if (size == 0) size = 1;
  return std::malloc(size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (countingDepth.load(std::memory_order_relaxed) > 0) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
  const std::size_t align = static_cast<std::size_t>(alignment);
  // aligned_alloc expects a multiple of the alignment: 20 bytes at alignment 16 become 35 / 16 *
  // 16 = 32. A size of 0 stays 0 here and is raised to one full unit below.
  std::size_t rounded = (size + align - 1) / align * align;
  if (rounded == 0) rounded = align;
  return std::aligned_alloc(align, rounded);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = AllocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  if (void* p = AllocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}

// Memory from malloc and from aligned_alloc both goes back through std::free, so every form
// ignores its size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace testsupport {

TAllocationCounter::TAllocationCounter() : start_(allocations.load()) { ++countingDepth; }

TAllocationCounter::~TAllocationCounter() { --countingDepth; }

std::size_t TAllocationCounter::Count() const { return allocations.load() - start_; }

}  // namespace testsupport
