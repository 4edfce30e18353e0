#pragma once
// Large buffers about to be filled at once. On the virtual machines the program meets, every first touch of
// a fresh 4 KiB page costs a fault that dominates the copy itself (a 100 MB read took 0.3 s, against 15 ms
// with the whole range asked for up front in large pages).

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace brisel {

/// Asks the kernel to back the pages inside [data, data + size) with large pages and to fault them in now,
/// for writing. A hint only: the content stays as it is (zero for fresh memory), and a kernel that does not
/// know the request leaves the pages to be faulted in one by one as before.
inline void prefault_for_writing(void* data, std::size_t size) {
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
    if (end <= begin) {
        return;
    }
    auto* start = reinterpret_cast<void*>(begin);
    static_cast<void>(madvise(start, end - begin, MADV_HUGEPAGE));
    static_cast<void>(madvise(start, end - begin, MADV_POPULATE_WRITE));
}

} // namespace brisel
