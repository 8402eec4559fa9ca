#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace mstweight {

// Asks the kernel to back the 2 MiB-aligned part of [data, data + bytes) with
// transparent huge pages. The graph's big arrays are read at random (hash
// slots, adjacency, per-vertex records); with 4 KiB pages nearly every such
// access also misses the TLB. A hint only: where the kernel says no, nothing
// changes.
inline void adviseHugePages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first)
    ::madvise(static_cast<char*>(data) + (first - begin), last - first, MADV_HUGEPAGE);
}

}  // namespace mstweight
