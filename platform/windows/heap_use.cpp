// The C runtime's heap walked block by block: the runtime keeps no running count of its own.

#include "platform/heap_use.h"

#include <malloc.h>

std::size_t heapBytesInUse() {
    std::size_t inUse = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) inUse += entry._size;
    }
    return inUse;
}
