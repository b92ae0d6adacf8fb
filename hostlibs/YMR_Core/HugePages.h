#pragma once
// Large arrays written once from start to end. On a loaded machine a page fault per 4 KB page
// on first touch costs more than the work on the page; asking for huge pages turns 512 faults
// into one. Advice only: where the system declines, the pages are ordinary ones.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace kvo {

// Advises huge pages for the whole 2 MB pages within [data, data + bytes).
inline void AdviseHugePages(const void* data, size_t bytes)
{
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

// Reserves room for count elements in a vector, on huge pages where the system grants them.
template <class Vector> void ReserveHuge(Vector& v, size_t count)
{
    v.reserve(count);
    AdviseHugePages(v.data(), v.capacity() * sizeof(typename Vector::value_type));
}

} // namespace kvo
