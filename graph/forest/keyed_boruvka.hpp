#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graph/forest/keyed_edge.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

// Borůvka's algorithm on `pool`'s workers over components 0 .. count - 1
// (every edge's ends below count), the edges in any number of lists (one a
// worker, as they were gathered), which it compacts in place as their edges
// fall inside a tree. Writes to tree[c] the number, from 0, of the tree that
// component c ends in. `links` and `words` are room for `count` entries each:
// `links` is overwritten; every word is kNoEdge (lightest_edge_word.hpp) on
// entry, and again on return. Allocates nothing once it starts on them.
// keyedKruskal does the same on one thread, in less time on few edges.
KeyedForest keyedBoruvka(std::span<std::vector<KeyedEdge>> lists, std::uint32_t count,
                         std::uint32_t* tree, ThreadPool& pool, std::uint32_t* links,
                         std::uint64_t* words);

}  // namespace mstweight
