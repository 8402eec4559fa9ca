#include "graph/adjacency.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "graph/keep_last.hpp"
#include "graph/radix_partition.hpp"

namespace mstweight {

namespace {

// The second pass: a counting sort of each bucket by source vertex, straight
// into the bucket's place in the adjacency, then the keep-last reduction of
// each of its vertices, packed behind the previous bucket. A bucket's
// entries (2^14 vertices, some 1.3 MiB at ten records a vertex) stay in the
// cache for both steps. Each bucket's pages go back once it is sorted, while
// the adjacency grows behind them.
template <class Offset>
void sortBuckets(PartitionedEntries& parts, std::uint32_t vertexCount, unsigned bucketBits,
                 Adjacency& adjacency, PodArray<Offset>& offsets) {
  offsets.resize(std::size_t{vertexCount} + 1);
  adjacency.entries.resize(parts.targets.size());
  Adjacency::Entry* entries = adjacency.entries.data();
  const Adjacency::Entry* targets = parts.targets.data();
  const std::uint16_t* sources = parts.sources.data();
  const std::size_t bucketWidth = std::size_t{1} << bucketBits;
  PodArray<std::uint64_t> cursors;  // per vertex of the bucket, from the bucket's start
  cursors.resize(bucketWidth + 1);
  KeepLast keepLast;

  std::uint64_t out = 0;
  for (std::size_t b = 0; b < parts.buckets(); ++b) {
    const std::size_t firstVertex = b << bucketBits;
    const std::size_t width = std::min(bucketWidth, std::size_t{vertexCount} - firstVertex);
    const std::uint64_t from = parts.bucketStarts[b];
    const std::uint64_t to = parts.bucketStarts[b + 1];
    std::fill(cursors.data(), cursors.data() + width + 1, std::uint64_t{0});
    for (std::uint64_t i = from; i < to; ++i) ++cursors[sources[i] + 1];
    for (std::size_t v = 0; v < width; ++v) cursors[v + 1] += cursors[v];
    // cursors[v] is v's write position; it ends at the start of v + 1.
    Adjacency::Entry* bucket = entries + out;
    for (std::uint64_t i = from; i < to; ++i) bucket[cursors[sources[i]]++] = targets[i];
    parts.targets.discardBelow(to);
    parts.sources.discardBelow(to);

    const std::uint64_t bucketStart = out;
    std::uint64_t begin = out;
    for (std::size_t v = 0; v < width; ++v) {
      offsets[firstVertex + v] = static_cast<Offset>(out);
      const std::uint64_t end = bucketStart + cursors[v];
      out = keepLast.pack(entries, begin, end, out);
      begin = end;
    }
  }
  offsets[vertexCount] = static_cast<Offset>(out);
  parts = PartitionedEntries();
  adjacency.entries.resize(out);
  adjacency.entries.shrinkToFit();
}

Adjacency build(const Edge* edges, std::size_t edgeCount, std::uint32_t vertexCount,
                const AdjacencyShape& shape, PodArray<Edge>* owner) {
  PartitionedEntries parts = partitionByBucket(edges, edgeCount, vertexCount, shape, owner);
  if (owner != nullptr) *owner = PodArray<Edge>();
  return adjacencyFromPartition(std::move(parts), vertexCount, shape);
}

}  // namespace

Adjacency adjacencyFromPartition(PartitionedEntries&& parts, std::uint32_t vertexCount,
                                 const AdjacencyShape& shape) {
  PartitionedEntries consumed = std::move(parts);
  Adjacency adjacency;
  if (shape.wideOffsets || consumed.targets.size() > std::numeric_limits<std::uint32_t>::max()) {
    sortBuckets(consumed, vertexCount, shape.bucketBits, adjacency, adjacency.wideOffsets);
  } else {
    sortBuckets(consumed, vertexCount, shape.bucketBits, adjacency, adjacency.narrowOffsets);
  }
  return adjacency;
}

Adjacency buildAdjacency(const Edge* edges, std::size_t edgeCount, std::uint32_t vertexCount,
                         const AdjacencyShape& shape) {
  return build(edges, edgeCount, vertexCount, shape, nullptr);
}

Adjacency buildAdjacency(PodArray<Edge>&& edges, std::uint32_t vertexCount,
                         const AdjacencyShape& shape) {
  PodArray<Edge> records = std::move(edges);
  return build(records.data(), records.size(), vertexCount, shape, &records);
}

}  // namespace mstweight
