// Start-up heap: the pages the window's construction will use, made present in one call.
#pragma once

#include <cstddef>

namespace qx {

// Grows the heap by at least `bytes` and makes those pages present at once. Building the window
// touches about 1.3 MiB of new heap; each first touch of a page is a page fault, and where a fault
// is dear (about 10 µs on a virtual machine against under 1 µs a page for one populating call)
// those faults took several milliseconds of start-up. The pages are ones the tool uses anyway,
// so its resident size does not grow. Does nothing where the system cannot do it.
void prepareStartHeap(std::size_t bytes);

}  // namespace qx
