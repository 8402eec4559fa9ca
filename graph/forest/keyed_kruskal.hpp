#pragma once

#include <cstdint>
#include <vector>

namespace mstweight {

// An edge between components a and b, its weight as an ordered key
// (weight_order.hpp).
struct KeyedEdge {
  std::uint32_t key;
  std::uint32_t a;
  std::uint32_t b;
};

struct KeyedForest {
  std::int64_t weight = 0;  // of the minimum spanning forest, exact
  std::uint32_t trees = 0;  // how many trees it has, single components included
};

// Kruskal's algorithm on one thread over components 0 .. count - 1 (every
// edge's ends below count). Reorders `edges`, and writes to tree[c] the
// number, from 0, of the tree that component c ends in.
KeyedForest keyedKruskal(std::vector<KeyedEdge>& edges, std::uint32_t count, std::uint32_t* tree);

}  // namespace mstweight
