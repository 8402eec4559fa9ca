#pragma once

#include <cstddef>
#include <cstdint>

#include "graph/edge.hpp"
#include "graph/pod_array.hpp"

namespace mstweight {

// Compressed sparse rows: the neighbours of vertex v are
// entries[offsets[v]] .. entries[offsets[v + 1] - 1].
struct Adjacency {
  struct Entry {
    std::uint32_t neighbour;
    std::int32_t weight;
  };
  PodArray<std::uint64_t> offsets;  // vertexCount + 1 of them
  PodArray<Entry> entries;

  // The entries of vertex v are entries[neighboursBegin(v)] up to
  // entries[neighboursEnd(v) - 1].
  [[nodiscard]] std::uint64_t neighboursBegin(std::uint32_t v) const { return offsets[v]; }
  [[nodiscard]] std::uint64_t neighboursEnd(std::uint32_t v) const {
    return offsets[v + std::size_t{1}];
  }
};

// Builds the adjacency of `edges` (in record order) over ids below
// `vertexCount`. Every unordered pair appears once in each direction, with the
// weight of its last record; a pair whose last weight is 2147483647 is left
// out, as such an edge can never join a tree.
Adjacency buildAdjacency(const Edge* edges, std::size_t edgeCount, std::uint32_t vertexCount);

// The two phases of buildAdjacency, apart for the phase-breakdown benchmark:
// every record in both directions, grouped by source vertex in record order;
// then only the last entry of each pair, without no-edge weights.
void scatterBothDirections(const Edge* edges, std::size_t edgeCount, std::uint32_t vertexCount,
                           Adjacency& adjacency);
void keepLastOfEachPair(std::uint32_t vertexCount, Adjacency& adjacency);

}  // namespace mstweight
