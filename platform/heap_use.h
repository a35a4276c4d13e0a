// What the program holds of the C runtime's heap, for tests that look for leaks: unlike the
// resident size, it moves only when the program allocates or frees.
#pragma once

#include <cstddef>

// The bytes of the heap's blocks in use (those from every thread's allocations included).
std::size_t heapBytesInUse();
