// Counts heap allocations made through the global operator new while a
// TAllocationCounter is alive. The unit-test program replaces the global
// operator new for this; outside a counter's life it only forwards to malloc.
#pragma once

#include <cstddef>

namespace testsupport {

class TAllocationCounter {
 public:
  TAllocationCounter();
  ~TAllocationCounter();
  TAllocationCounter(const TAllocationCounter&) = delete;
  TAllocationCounter& operator=(const TAllocationCounter&) = delete;

  // Allocations since this counter was made.
  std::size_t Count() const;

 private:
  std::size_t start_;
};

}  // namespace testsupport
