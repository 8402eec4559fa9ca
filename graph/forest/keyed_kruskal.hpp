#pragma once

#include <cstdint>
#include <vector>

#include "graph/forest/keyed_edge.hpp"

namespace mstweight {

// Kruskal's algorithm on one thread over components 0 .. count - 1 (every
// edge's ends below count). Reorders `edges`, and writes to tree[c] the
// number, from 0, of the tree that component c ends in.
KeyedForest keyedKruskal(std::vector<KeyedEdge>& edges, std::uint32_t count, std::uint32_t* tree);

}  // namespace mstweight
