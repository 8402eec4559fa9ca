#pragma once

#include <cstdint>
#include <vector>

// The front end every library peer shares, written the way a user of a graph
// library would write it: formatted stream extraction, names interned in a
// std::unordered_map, and the edge list reduced to the simple graph that the
// libraries expect.
namespace peers {

struct WeightedEdge {
  std::uint32_t u;
  std::uint32_t v;
  std::int32_t weight;
};

struct SimpleGraph {
  std::uint32_t vertexCount = 0;  // every name read, a self-loop's names included
  std::vector<WeightedEdge> edges;
};

// Reads records `name1 name2 weight` with std::ifstream >> up to the first
// one that does not read. Self-loops are dropped; a pair given again, in
// either order, keeps the weight of its later record; only after that are
// the pairs of weight 2147483647 dropped, as they never join a tree (dropping
// them while reading would be wrong: `A B 5` then `B A 2147483647` leaves the
// pair out of every tree).
//
// Prints the tool's usage line or open-failure line and exits with status 0
// when there is not exactly one argument or it cannot be opened.
SimpleGraph readSimpleGraphOrExit(int argc, char** argv);

}  // namespace peers
