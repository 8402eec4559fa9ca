#pragma once

#include <cstddef>
#include <cstdint>

#include "graph/pairs/adjacency.hpp"

namespace mstweight {

// The total weight of a minimum spanning forest of `adjacency` over ids below
// `vertexCount`, grown by Prim's algorithm from each vertex not yet reached,
// in id order. Exact in 64 bits.
std::int64_t primTotal(const Adjacency& adjacency, std::uint32_t vertexCount);

// The same, for an adjacency not needed afterwards: all of it but the
// entries is freed once Prim's own per-vertex records are built.
std::int64_t primTotal(Adjacency&& adjacency, std::uint32_t vertexCount);

enum class PrimKernel {
  chosen,        // by the graph's size
  lazyFrontier,  // insert-only bucket frontier
  indexedHeap,   // 8-ary heap with keys lowered in place
};

// What primTotal chooses from the graph, to be forced by tests so that small
// graphs cross the thresholds. Zero means "choose".
struct FrontierLimits {
  std::uint32_t bucketBits = 0;  // 2^bucketBits buckets in the frontier
  std::size_t compactAt = 0;     // queued entries that trigger dropping stale ones
  bool wideOffsets = false;      // 64-bit adjacency offsets even when 32 bits would do
  PrimKernel kernel = PrimKernel::chosen;
};
std::int64_t primTotal(const Adjacency& adjacency, std::uint32_t vertexCount,
                       FrontierLimits limits);

}  // namespace mstweight
