/*
 * Turns whitespace-separated records into a graph with dense vertex ids and at most one edge a
 * pair. The argument and open checks come first and can end the process. One pass then fills two
 * hash maps, and a last sweep filters the edges.
 */
#include "simple_graph_input.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>

namespace peers {
namespace {

SimpleGraph readSimpleGraph(std::ifstream& file) {
  SimpleGraph graph;
  std::unordered_map<std::string, std::uint32_t> ids;
  std::unordered_map<std::uint64_t, std::size_t> edgeOfPair;
  const auto idOf = [&ids](const std::string& name) {
    // The size is taken before the insertion, so a new name gets the next id, from 0 up.
    return ids.try_emplace(name, static_cast<std::uint32_t>(ids.size())).first->second;
  };
  std::string name1;
  std::string name2;
  std::int32_t weight = 0;
  while (file >> name1 >> name2 >> weight) {
    const std::uint32_t id1 = idOf(name1);
    const std::uint32_t id2 = idOf(name2);
    if (id1 == id2) continue;
    const std::uint32_t low = std::min(id1, id2);
    const std::uint32_t high = std::max(id1, id2);
    const std::uint64_t pair = std::uint64_t{low} << 32U | high;
    // Holds positions, not pointers, as push_back may move the edges; they stay right because
    // nothing is erased until the loop ends.
    const auto [slot, isNew] = edgeOfPair.try_emplace(pair, graph.edges.size());
    if (isNew) {
      graph.edges.push_back({low, high, weight});
    } else {
      graph.edges[slot->second].weight = weight;
    }
  }
  graph.vertexCount = static_cast<std::uint32_t>(ids.size());
  std::erase_if(graph.edges, [](const WeightedEdge& edge) { return edge.weight == INT_MAX; });
  return graph;
}

}  // namespace

SimpleGraph readSimpleGraphOrExit(int argc, char** argv) {
  if (argc != 2) {
    std::cout << "Usage: " << (argc > 0 ? argv[0] : "peer") << " <filename>" << std::endl;
    std::exit(0);
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cout << "Failed to open file." << std::endl;
    std::exit(0);
  }
  return readSimpleGraph(file);
}

}  // namespace peers
