// Start-up heap: the pages the window's construction will use, made present in one call.
#pragma once

#include <cstddef>

namespace qx {

// A stretch of the heap whose pages are to be made present; empty when there is none.
struct HeapPages {
  void* start = nullptr;
  std::size_t length = 0;
};

// Grows the heap by at least `bytes` and returns the pages to make present (those of the growth
// and the heap's spare top). Building the window touches about 1.3 MiB of new heap; each first
// touch of a page is a page fault, and where a fault is dear (about 10 µs on a virtual machine
// against under 1 µs a page for one populating call) those faults took several milliseconds of
// start-up. The pages are ones the tool uses anyway, so its resident size does not grow. Returns
// nothing where the system cannot do it.
HeapPages growStartHeap(std::size_t bytes);

// Makes the pages present in one call, from any thread: populating takes about 0.6 ms, which the
// start-up thread spends while the main thread goes on. A page the main thread touches first is
// simply present already; nothing is written to the pages.
void makePresent(const HeapPages& pages);

}  // namespace qx
