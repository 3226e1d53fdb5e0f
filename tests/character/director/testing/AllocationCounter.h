#pragma once

// Counts the heap allocations of this thread while asked to, so that a test
// or a benchmark can show how many a piece of work makes. It replaces the
// program's operator new: include this header in exactly one file of a
// program, and give that program nothing else that replaces it. The address
// sanitizer brings its own operator new, so a sanitizer build counts nothing
// (kCountsAllocations is false there).

#include <cstdlib>
#include <new>
#include <utility>

namespace kwtest {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCountsAllocations = false;
#else
inline constexpr bool kCountsAllocations = true;
#endif

inline thread_local bool countingAllocations = false;
inline thread_local long countedAllocations = 0;

// The heap allocations this thread makes while `work` runs.
template <class Work>
long allocationsDuring(Work&& work) {
  countedAllocations = 0;
  countingAllocations = true;
  std::forward<Work>(work)();
  countingAllocations = false;
  return countedAllocations;
}

}  // namespace kwtest

#if !defined(__SANITIZE_ADDRESS__)
// The replacements pair malloc with free on purpose; the compiler cannot see
// that every delete here frees memory from the replaced new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (kwtest::countingAllocations) ++kwtest::countedAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
