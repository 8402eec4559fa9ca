#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "graph/pairs/edge_buckets.hpp"
#include "graph/records/packed_edges.hpp"
#include "memory/pod_array.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

// The parallel pairs build: the records of the pieces in use, in input
// order, reduced to the distinct pairs in buckets (edge_buckets.hpp) on a
// pool's workers.

// A stretch of records in input order, each with its smaller id first:
// blocks [firstBlock, firstBlock + blocks) of `owner`.
struct EdgeRun {
  PackedEdges* owner;
  std::size_t firstBlock;
  std::size_t blocks;
};

// The distinct pairs of `runs` (taken in order: a pair's last record wins)
// over ids below `vertexCount`, each under its larger id, in buckets of
// 2^bucketBits source ids (0: chosen from the vertex count), built on the
// pool's workers. A pair whose last weight is 2147483647 is left out.
//
// Two passes, as the one-CPU adjacency build: the records are scattered
// to their bucket (each worker its stretch of records, into the places that
// per-stretch counts and a prefix sum give, so that each bucket keeps input
// order), then each bucket is sorted by source and reduced to the last
// record of each pair, a bucket at a time per worker, in the cache.
// The records' memory goes back to the system as they are scattered (each
// owner's from its front, up to the first block not yet scattered; what
// lies between runs is taken as read), and `scattered` is called once they
// have all been read, so that the owners can go before the buckets take
// their memory.
EdgeBuckets bucketEdges(std::span<const EdgeRun> runs, std::uint32_t vertexCount, ThreadPool& pool,
                        const std::function<void()>& scattered, unsigned bucketBits = 0);

}  // namespace mstweight
