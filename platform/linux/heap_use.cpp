// glibc's count over all its arenas, the blocks it maps on their own included.

#include "platform/heap_use.h"

#include <malloc.h>

std::size_t heapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
