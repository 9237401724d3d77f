#include "app/heap_start.h"

#include <unistd.h>

#if defined(__GLIBC__)
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace qx {

HeapPages growStartHeap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(__linux__)
  // glibc maps a block this large apart from the heap, and freeing it raises glibc's own
  // thresholds above the block's size, as any program's freeing of such a block does: the one for
  // mapping blocks apart, and the one for giving the heap's free top back to the system. A second
  // block of the same size then comes from the heap; freed, it joins the heap's free top, which
  // now stays in place for the allocations to come.
  // (Through a volatile pointer: a compiler may drop an allocation freed unused.)
  void* volatile first = std::malloc(bytes);
  std::free(first);
  void* block = std::malloc(bytes);
  if (!block) return {};
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  std::free(block);
  // Only when the block lay in the heap (a replaced allocator keeps blocks elsewhere).
  if (end <= start || end - start > 2 * bytes) return {};
  return {reinterpret_cast<void*>(start), end - start};
#else
  (void)bytes;
  return {};
#endif
}

void makePresent(const HeapPages& pages) {
#if defined(__GLIBC__) && defined(__linux__)
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it harmlessly
#endif
  if (pages.length > 0) ::madvise(pages.start, pages.length, MADV_POPULATE_WRITE);
#else
  (void)pages;
#endif
}

}  // namespace qx
