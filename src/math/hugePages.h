// Large arrays that start-up fills once, front to back: the triangles read
// from a model file, a tree's working lists and its leaves. Every fresh
// 4 KiB page costs a page fault, and where faults are costly (virtual
// machines) they take much of the loading time. Asking the system for 2 MiB
// pages turns 512 faults into one. Only a hint: where the system grants no
// such pages, nothing changes.
//
// Where a virtual machine's host backs memory only once it is first used,
// a page no process has had costs far more than zeroing it: on the machines
// this is tuned on, about 2 s a GB in large pages against 0.1-0.5 for pages
// given back a moment before (and 3.5 s a GB in small pages, always). So a
// working array gives back its large pages while start-up goes on, and the
// array filled after it takes them over.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pages {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// The whole 2 MiB steps inside [data, data + bytes), as [first, last).
struct LargeSteps {
    std::uintptr_t first;
    std::uintptr_t last;
    bool Any() const { return last > first; }
    void* Start() const { return reinterpret_cast<void*>(first); }
    std::size_t Bytes() const { return last - first; }
};

inline LargeSteps LargeStepsIn(const void* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    return {(start + kLargePage - 1) & ~(kLargePage - 1), (start + bytes) & ~(kLargePage - 1)};
}

// Advises 2 MiB pages for the whole 2 MiB steps inside [data, data + bytes).
inline void AdviseHuge(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const LargeSteps steps = LargeStepsIn(data, bytes);
    if (steps.Any()) {
        madvise(steps.Start(), steps.Bytes(), MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

// An array of `count` plain records, left unset (each is written before it
// is read), advised as large pages.
template <typename T>
std::unique_ptr<T[]> NewLargeArray(std::size_t count) {
    std::unique_ptr<T[]> array(new T[count]);
    AdviseHuge(array.get(), count * sizeof(T));
    return array;
}

// Reserves room for `count` records in an empty vector, advised as large
// pages, so that filling it faults 2 MiB at a time.
template <typename T>
void ReserveLarge(std::vector<T>* records, std::size_t count) {
    records->reserve(count);
    AdviseHuge(records->data(), records->capacity() * sizeof(T));
}

// `count` value-initialised records in large pages.
template <typename T>
std::vector<T> LargeVector(std::size_t count) {
    std::vector<T> records;
    ReserveLarge(&records, count);
    records.resize(count);
    return records;
}

// Gives the 2 MiB steps wholly inside [data, data + bytes) back to the
// system; the bytes there read as zero from then on. Only whole steps go:
// giving back part of a large page would break it into small ones, and the
// memory handed out after it would come in small pages as well.
inline void ReleaseLarge(void* data, std::size_t bytes) {
    const LargeSteps steps = LargeStepsIn(data, bytes);
    if (steps.Any()) {
        madvise(steps.Start(), steps.Bytes(), MADV_DONTNEED);
    }
}

// Faults in the pages under [data, data + bytes) as writing would, without
// writing: another thread may be writing there meanwhile. Only a hint; where
// the system cannot, each page comes at its first write instead.
inline void Populate(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    if (bytes > 0) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace pages
