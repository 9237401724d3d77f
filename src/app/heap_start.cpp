#include "app/heap_start.h"

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace qx {

void prepareStartHeap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(__linux__)
  constexpr int kDefaultMmapThreshold = 128 * 1024;  // glibc's own default
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it harmlessly
#endif
  // A block of that size taken from the heap (not mapped apart, as blocks that large are by
  // default) extends it; populating from the block to the heap's end covers it and the heap's
  // usual spare top. Freed, it joins the free top of the heap; the trim threshold keeps that top
  // (and its pages) in place for the allocations to come.
  const int size = static_cast<int>(bytes);
  mallopt(M_TRIM_THRESHOLD, 2 * size);
  mallopt(M_MMAP_THRESHOLD, 2 * size);
  void* block = std::malloc(bytes);
  mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
  if (!block) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  std::free(block);
#else
  (void)bytes;
#endif
}

}  // namespace qx
