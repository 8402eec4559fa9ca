/*
 * Computes the minimum spanning weight by building an adjacency and running primTotal over it,
 * either from a const graph or by consuming an expiring one.
 */
#include <cstdint>
#include <utility>

#include "graph/concurrent_build.hpp"
#include "graph/forest/prim_forest.hpp"
#include "graph/graph.hpp"
#include "graph/pairs/adjacency.hpp"

namespace mstweight {

std::int64_t Graph::minimumSpanningWeight() const& {
  const std::uint32_t vertices = vertexCount();
  return primTotal(buildAdjacency(edges_.data(), edges_.size(), vertices), vertices);
}

std::int64_t Graph::minimumSpanningWeight() && {
  if (concurrent_) {
    // Owned locally, so the build is destroyed on return or throw and concurrent_ is left null.
    const std::unique_ptr<ConcurrentBuild> build = std::move(concurrent_);
    return build->minimumSpanningWeight();
  }
  const std::uint32_t vertices = vertexCount();
  // Comes after the vertex count is read and before the adjacency needs its memory.
  names_.release();
  Adjacency adjacency = buildAdjacency(edges_.takeRecords(), vertices);
  return primTotal(std::move(adjacency), vertices);
}

}  // namespace mstweight
