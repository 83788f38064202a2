// Large arrays that start-up fills once, front to back: the triangles read
// from a model file, a tree's working lists and its leaves. Every fresh
// 4 KiB page costs a page fault, and where faults are costly (virtual
// machines) they take much of the loading time. Asking the system for 2 MiB
// pages turns 512 faults into one. Only a hint: where the system grants no
// such pages, nothing changes.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace pages {

// Advises 2 MiB pages for the whole 2 MiB steps inside [data, data + bytes).
inline void AdviseHuge(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace pages
