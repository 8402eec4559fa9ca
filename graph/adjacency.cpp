#include "graph/adjacency.hpp"

#include <cstring>
#include <limits>

namespace mstweight {

namespace {

constexpr std::int32_t kNoEdgeWeight = std::numeric_limits<std::int32_t>::max();

}  // namespace

// Counting sort of both directions of every edge by source vertex. The sort
// is stable, so each vertex's entries stand in record order.
void scatterBothDirections(const Edge* edges, std::size_t edgeCount, std::uint32_t vertexCount,
                           Adjacency& adjacency) {
  PodArray<std::uint64_t>& offsets = adjacency.offsets;
  offsets = PodArray<std::uint64_t>::zeroed(std::size_t{vertexCount} + 1);
  for (std::size_t i = 0; i < edgeCount; ++i) {
    ++offsets[edges[i].first + std::size_t{1}];
    ++offsets[edges[i].second + std::size_t{1}];
  }
  for (std::size_t v = 1; v <= vertexCount; ++v) offsets[v] += offsets[v - 1];

  adjacency.entries.resize(offsets[vertexCount]);
  Adjacency::Entry* entries = adjacency.entries.data();
  // offsets[v] serves as v's write cursor and ends at the start of v + 1.
  for (std::size_t i = 0; i < edgeCount; ++i) {
    const Edge& edge = edges[i];
    entries[offsets[edge.first]++] = {edge.second, edge.weight};
    entries[offsets[edge.second]++] = {edge.first, edge.weight};
  }
  for (std::size_t v = vertexCount; v > 0; --v) offsets[v] = offsets[v - 1];
  offsets[0] = 0;
}

// Keeps, in each vertex's entries, only the last one for each neighbour, and
// drops it if its weight is the no-edge weight; closes the gaps.
void keepLastOfEachPair(std::uint32_t vertexCount, Adjacency& adjacency) {
  constexpr std::uint32_t kNobody = std::numeric_limits<std::uint32_t>::max();
  PodArray<std::uint32_t> seenFrom;
  seenFrom.assign(vertexCount, kNobody);
  PodArray<std::uint64_t>& offsets = adjacency.offsets;
  Adjacency::Entry* entries = adjacency.entries.data();
  std::uint64_t out = 0;
  std::uint64_t begin = 0;
  for (std::uint32_t u = 0; u < vertexCount; ++u) {
    const std::uint64_t end = offsets[u + std::size_t{1}];
    // Walk backwards so that the last record of a pair is met first; kept
    // entries are packed at the segment's end, below the read position.
    std::uint64_t write = end;
    for (std::uint64_t i = end; i-- > begin;) {
      const Adjacency::Entry entry = entries[i];
      if (seenFrom[entry.neighbour] == u) continue;
      seenFrom[entry.neighbour] = u;
      if (entry.weight != kNoEdgeWeight) entries[--write] = entry;
    }
    const std::uint64_t kept = end - write;
    if (out != write) std::memmove(entries + out, entries + write, kept * sizeof *entries);
    offsets[u] = out;
    out += kept;
    begin = end;
  }
  offsets[vertexCount] = out;
  adjacency.entries.resize(out);
  adjacency.entries.shrinkToFit();
}

Adjacency buildAdjacency(const Edge* edges, std::size_t edgeCount, std::uint32_t vertexCount) {
  Adjacency adjacency;
  scatterBothDirections(edges, edgeCount, vertexCount, adjacency);
  keepLastOfEachPair(vertexCount, adjacency);
  return adjacency;
}

}  // namespace mstweight
