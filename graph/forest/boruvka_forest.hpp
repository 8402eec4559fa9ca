#pragma once

#include <cstdint>

#include "graph/pairs/edge_buckets.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

// Total weight of a minimum spanning forest of `edges`, by Borůvka rounds on
// `pool`'s workers. Exact in 64 bits, and the same for any worker count and
// schedule. The buckets are consumed: each round compacts them in place,
// dropping the pairs that have become internal to a component, and they are
// freed on return.
//
// Memory beside the buckets: 18 bytes a vertex.
std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool);

// Once this many components or fewer are left, one scan gathers the lightest
// edge between each two of them, in a matrix per worker, and Prim's
// algorithm on that matrix finishes (at 10M vertices and 15 workers, 256 took
// 0.27 s where rounds to the end took 0.29 s).
inline constexpr std::uint32_t kBoruvkaDenseFinish = 256;

// The same with the number of components that ends the rounds chosen, for
// tests: 0 runs rounds to the end. The matrices take 4 * workers * n^2 bytes.
std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool, std::uint32_t denseFinish);

}  // namespace mstweight
