#pragma once

#include <cstddef>
#include <cstdint>

#include "graph/pairs/pair_entry.hpp"
#include "graph/records/edge.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// Compressed sparse rows: the neighbours of vertex v are
// entries[neighboursBegin(v)] .. entries[neighboursEnd(v) - 1].
struct Adjacency {
  using Entry = PairEntry;
  PodArray<Entry> entries;
  // Where each vertex's entries start, and after them the end of the last:
  // in 32 bits while fewer than 2^32 entries are stored (4 bytes a vertex
  // less), otherwise in 64. Exactly one of the two is filled.
  PodArray<std::uint32_t> narrowOffsets;
  PodArray<std::uint64_t> wideOffsets;

  [[nodiscard]] std::uint64_t neighboursBegin(std::uint32_t v) const { return offset(v); }
  [[nodiscard]] std::uint64_t neighboursEnd(std::uint32_t v) const {
    return offset(v + std::size_t{1});
  }

 private:
  [[nodiscard]] std::uint64_t offset(std::size_t v) const {
    return wideOffsets.size() == 0 ? narrowOffsets[v] : wideOffsets[v];
  }
};

// How the build splits its work; the defaults are measured, tests shrink them
// so that small graphs cross every boundary.
struct AdjacencyShape {
  // Vertices are sorted in buckets of 2^bucketBits consecutive ids (at most
  // 16, as a source id within its bucket is stored in 16 bits); 0 for a width
  // chosen from the vertex count (see bucket_width.hpp).
  unsigned bucketBits = 0;
  // Records are partitioned this many at a time, see radix_partition.hpp;
  // 0 for the larger of 2^21 and a sixteenth of them.
  std::size_t generationRecords = 0;
  // 64-bit offsets even where 32 would do.
  bool wideOffsets = false;
  // Graphs of at most this many vertices are sorted in one pass straight to
  // their places: while the adjacency fits in the cache, that costs less
  // than two passes (see adjacency.cpp).
  std::uint32_t directMaxVertices = std::uint32_t{1} << 19;
};

// Builds the adjacency of `edges` (in record order) over ids below
// `vertexCount`. Every unordered pair appears once in each direction, with the
// weight of its last record; a pair whose last weight is 2147483647 is left
// out, as such an edge can never join a tree. Each vertex's entries stand in
// the order of their pairs' last records.
Adjacency buildAdjacency(const Edge* edges, std::size_t edgeCount, std::uint32_t vertexCount,
                         const AdjacencyShape& shape = {});

// The same, giving the records' memory back to the system as they are
// consumed, so that records and adjacency are never all held at once. Leaves
// `edges` empty.
Adjacency buildAdjacency(PodArray<Edge>&& edges, std::uint32_t vertexCount,
                         const AdjacencyShape& shape = {});

}  // namespace mstweight
