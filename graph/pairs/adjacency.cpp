#include "graph/pairs/adjacency.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "graph/pairs/bucket_reduce.hpp"
#include "graph/pairs/bucket_width.hpp"
#include "graph/pairs/radix_partition.hpp"

namespace mstweight {

namespace {

// The second pass: each bucket sorted and reduced (bucket_reduce.hpp)
// straight into its place in the adjacency, packed behind the previous
// bucket. The buckets' segments are given back as they are consumed, while
// the adjacency grows behind them.
template <class Offset>
void sortBuckets(PartitionedEntries& parts, std::uint32_t vertexCount, unsigned bucketBits,
                 Adjacency& adjacency, PodArray<Offset>& offsets) {
  offsets.resize(std::size_t{vertexCount} + 1);
  adjacency.entries.resize(parts.targets.size());
  Adjacency::Entry* entries = adjacency.entries.data();
  PodArray<std::size_t> targetsReleased;
  PodArray<std::size_t> sourcesReleased;
  targetsReleased.resize(parts.generations);
  sourcesReleased.resize(parts.generations);
  for (std::size_t g = 0; g < parts.generations; ++g) {
    targetsReleased[g] = sourcesReleased[g] = parts.segmentBegin(g, 0);
  }
  PodArray<BucketSegment> segments;
  segments.resize(parts.generations);
  BucketReducer<std::uint64_t> reducer;

  std::uint64_t out = 0;
  for (std::size_t b = 0; b < parts.buckets; ++b) {
    const std::size_t firstVertex = b << bucketBits;
    const std::size_t width = bucketWidth(b, bucketBits, vertexCount);
    for (std::size_t g = 0; g < parts.generations; ++g) {
      segments[g] = {parts.segmentBegin(g, b), parts.segmentEnd(g, b)};
    }
    out += reducer.reduce(std::span<const BucketSegment>(segments.data(), segments.size()),
                          parts.targets.data(), parts.sources.data(), width, entries + out,
                          offsets.data() + firstVertex, out);
    for (std::size_t g = 0; g < parts.generations; ++g) {
      targetsReleased[g] = parts.targets.discard(targetsReleased[g], parts.segmentEnd(g, b));
      sourcesReleased[g] = parts.sources.discard(sourcesReleased[g], parts.segmentEnd(g, b));
    }
  }
  offsets[vertexCount] = static_cast<Offset>(out);
  parts = PartitionedEntries();
  adjacency.entries.resize(out);
  adjacency.entries.shrinkToFit();
}

// A counting sort of both directions of every record straight into place,
// then the keep-last reduction of each vertex: the build for graphs whose
// adjacency fits in the cache, where the scatter's random writes hit it.
// Measured on the build alone, five records a vertex, best of 5 to 7: 17
// against 27 ns a record for the two passes at 100k vertices, 25 against 28
// at 200k, 31 against 34 at 500k, but 36 against 29 at 1M.
template <class Offset>
void sortDirect(const Edge* edges, std::size_t edgeCount, std::uint32_t vertexCount,
                Adjacency& adjacency, PodArray<Offset>& offsets) {
  offsets = PodArray<Offset>::zeroed(std::size_t{vertexCount} + 1);
  for (std::size_t i = 0; i < edgeCount; ++i) {
    ++offsets[edges[i].first + std::size_t{1}];
    ++offsets[edges[i].second + std::size_t{1}];
  }
  for (std::size_t v = 0; v < vertexCount; ++v) offsets[v + 1] += offsets[v];
  adjacency.entries.resize(2 * edgeCount);
  Adjacency::Entry* entries = adjacency.entries.data();
  // offsets[v] serves as v's write cursor and ends at the end of v's entries.
  for (std::size_t i = 0; i < edgeCount; ++i) {
    const Edge edge = edges[i];
    entries[offsets[edge.first]++] = {edge.second, edge.weight};
    entries[offsets[edge.second]++] = {edge.first, edge.weight};
  }
  // Keep-last by a mark per neighbour of the vertex last seen with it: on a
  // graph this small the marks stay in the cache.
  constexpr std::uint32_t kNobody = std::numeric_limits<std::uint32_t>::max();
  PodArray<std::uint32_t> seenFrom;
  seenFrom.assign(vertexCount, kNobody);
  std::uint64_t out = 0;
  std::uint64_t begin = 0;
  for (std::uint32_t u = 0; u < vertexCount; ++u) {
    const std::uint64_t end = offsets[u];
    // Backwards, so that the last record of a pair is met first; what is
    // kept gathers at the list's end, below the read position.
    std::uint64_t kept = end;
    for (std::uint64_t i = end; i-- > begin;) {
      const Adjacency::Entry entry = entries[i];
      if (seenFrom[entry.neighbour] == u) continue;
      seenFrom[entry.neighbour] = u;
      entries[--kept] = entry;
    }
    offsets[u] = static_cast<Offset>(out);
    for (std::uint64_t k = kept; k < end; ++k) {
      if (entries[k].weight != kNoEdgeWeight) entries[out++] = entries[k];
    }
    begin = end;
  }
  offsets[vertexCount] = static_cast<Offset>(out);
  adjacency.entries.resize(out);
  adjacency.entries.shrinkToFit();
}

Adjacency build(const Edge* edges, std::size_t edgeCount, std::uint32_t vertexCount,
                const AdjacencyShape& shape, PodArray<Edge>* owner) {
  if (vertexCount <= shape.directMaxVertices) {
    Adjacency adjacency;
    if (shape.wideOffsets || 2 * edgeCount > std::numeric_limits<std::uint32_t>::max()) {
      sortDirect(edges, edgeCount, vertexCount, adjacency, adjacency.wideOffsets);
    } else {
      sortDirect(edges, edgeCount, vertexCount, adjacency, adjacency.narrowOffsets);
    }
    if (owner != nullptr) *owner = PodArray<Edge>();
    return adjacency;
  }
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
    sortBuckets(consumed, vertexCount, consumed.bucketBits, adjacency, adjacency.wideOffsets);
  } else {
    sortBuckets(consumed, vertexCount, consumed.bucketBits, adjacency, adjacency.narrowOffsets);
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
