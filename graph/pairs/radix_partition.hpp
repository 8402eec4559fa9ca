#pragma once

#include <cstddef>
#include <cstdint>

#include "graph/pairs/adjacency.hpp"
#include "graph/records/edge.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// The first pass of the one-CPU adjacency build: both directions of every
// record scattered by bucket of source vertices (bucket_scatter.hpp), each
// bucket in record order.
//
// Records are taken a generation at a time (at most sixteen of them), and
// each generation has its own run of bucket segments, written while its
// records are read. So the memory the entries take grows with the records
// consumed, and the records can be given back as they go, instead of the
// whole partition and all the records being held at once; the buckets in
// turn are consumed in order, so each generation's run can be given back from
// its front. (One run for all records would have each bucket's stream touch
// its first huge page at once, making the whole partition resident from the
// start; in small pages instead, both passes measured 20 to 30% slower, from
// the page faults and the finer hand-back.)
struct PartitionedEntries {
  PodArray<Adjacency::Entry> targets;  // neighbour and weight of each entry
  PodArray<std::uint16_t> sources;     // the source id less its bucket's first id
  // Segment (g, b), of generation g and bucket b, is entries
  // [segmentStarts[g * buckets + b], segmentStarts[g * buckets + b + 1]).
  PodArray<std::uint64_t> segmentStarts;
  std::size_t generations = 0;
  std::size_t buckets = 0;
  unsigned bucketBits = 0;

  [[nodiscard]] std::uint64_t segmentBegin(std::size_t generation, std::size_t bucket) const {
    return segmentStarts[generation * buckets + bucket];
  }
  [[nodiscard]] std::uint64_t segmentEnd(std::size_t generation, std::size_t bucket) const {
    return segmentStarts[generation * buckets + bucket + 1];
  }
};

// Partitions records [edges, edges + edgeCount) over ids below `vertexCount`.
// When `owner` holds those records, the memory of each generation is given
// back once it is partitioned.
PartitionedEntries partitionByBucket(const Edge* edges, std::size_t edgeCount,
                                     std::uint32_t vertexCount, const AdjacencyShape& shape,
                                     PodArray<Edge>* owner);

// The second pass (in adjacency.cpp): the adjacency of what partitionByBucket
// returned for the same vertexCount and shape, given back as it is consumed.
Adjacency adjacencyFromPartition(PartitionedEntries&& parts, std::uint32_t vertexCount,
                                 const AdjacencyShape& shape);

}  // namespace mstweight
