#include "support/allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace qz::test {
namespace {
std::atomic<long> left{-1};
}

void failallocationsafter(long n) { left.store(n); }
void allowallocations() { left.store(-1); }
long allocationsleft() { return left.load(); }

}  // namespace qz::test

void* operator new(std::size_t n) {
  using qz::test::left;
  // Once it has run out it stays out, as memory that has run out does.
  long was = left.load(std::memory_order_relaxed);
  while (was > 0 && !left.compare_exchange_weak(was, was - 1)) {
  }
  if (was == 0) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
