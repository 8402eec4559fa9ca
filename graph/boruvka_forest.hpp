#pragma once

#include <cstdint>

#include "graph/edge_buckets.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

// Total weight of a minimum spanning forest of `edges`, by Borůvka rounds on
// `pool`'s workers. Exact in 64 bits, and the same for any worker count and
// schedule. The buckets are consumed: each round compacts them in place,
// dropping the pairs that have become internal to a component, and they are
// freed on return.
//
// Memory beside the buckets: 12 bytes a vertex, and 3 more for the list of
// components still active.
std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool);

}  // namespace mstweight
