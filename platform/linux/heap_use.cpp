// glibc's count over all its arenas, the blocks it maps on their own included.

#include "platform/heap_use.h"

#include <malloc.h>

std::size_t heapBytesInUse() {
#if __GLIBC_PREREQ(2, 33)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    // Older C libraries (the Linux archive is built against 2.31) count in int, which is plenty
    // for what the preview holds.
    const struct mallinfo info = mallinfo();
    return static_cast<std::size_t>(static_cast<unsigned>(info.uordblks)) + static_cast<unsigned>(info.hblkhd);
#endif
}
