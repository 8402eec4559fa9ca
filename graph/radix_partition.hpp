#pragma once

#include <cstddef>
#include <cstdint>

#include "graph/adjacency.hpp"
#include "graph/edge.hpp"
#include "graph/pod_array.hpp"
#include "graph/stream_array.hpp"

namespace mstweight {

// The first pass of the adjacency build: both directions of every record,
// grouped by bucket of source vertices, each bucket in record order.
//
// Writing each entry straight to its vertex's final place scatters the writes
// over the whole adjacency (a cache and TLB miss each once it outgrows the
// cache); writing it to its bucket keeps one sequential write stream a bucket
// instead, and sorting one bucket is then local. Measured at 10M vertices and
// 50M records: 38 ns a record for both passes against 59 for the direct
// counting-sort scatter.
//
// The streams fill small pages as they go while the records are given back
// behind the read position, so records and entries are never all held; the
// buckets are consumed in order, and their pages go back in turn.
struct PartitionedEntries {
  StreamArray<Adjacency::Entry> targets;  // neighbour and weight of each entry
  StreamArray<std::uint16_t> sources;     // the source id less its bucket's first id
  // Bucket b is entries [bucketStarts[b], bucketStarts[b + 1]).
  PodArray<std::uint64_t> bucketStarts;

  [[nodiscard]] std::size_t buckets() const { return bucketStarts.size() - 1; }
};

// Partitions records [edges, edges + edgeCount) over ids below `vertexCount`.
// When `owner` holds those records, their memory is given back as they are
// partitioned.
PartitionedEntries partitionByBucket(const Edge* edges, std::size_t edgeCount,
                                     std::uint32_t vertexCount, const AdjacencyShape& shape,
                                     PodArray<Edge>* owner);

// The second pass (in adjacency.cpp): the adjacency of what partitionByBucket
// returned for the same vertexCount and shape, whose memory goes back as it is
// consumed.
Adjacency adjacencyFromPartition(PartitionedEntries&& parts, std::uint32_t vertexCount,
                                 const AdjacencyShape& shape);

}  // namespace mstweight
