// LEMON: Kruskal's algorithm on a SmartGraph, the library's graph for a
// graph built once and then only read.
#include <lemon/kruskal.h>
#include <lemon/smart_graph.h>

#include <cstdint>
#include <iostream>
#include <iterator>
#include <vector>

#include "simple_graph_input.hpp"

int main(int argc, char** argv) {
  peers::SimpleGraph input = peers::readSimpleGraphOrExit(argc, argv);

  lemon::SmartGraph graph;
  graph.reserveNode(static_cast<int>(input.vertexCount));
  graph.reserveEdge(static_cast<int>(input.edges.size()));
  for (std::uint32_t i = 0; i < input.vertexCount; ++i) graph.addNode();
  lemon::SmartGraph::EdgeMap<std::int32_t> cost(graph);
  for (const peers::WeightedEdge& edge : input.edges) {
    const lemon::SmartGraph::Edge added = graph.addEdge(graph.nodeFromId(static_cast<int>(edge.u)),
                                                        graph.nodeFromId(static_cast<int>(edge.v)));
    cost[added] = edge.weight;
  }
  std::vector<peers::WeightedEdge>().swap(input.edges);

  // kruskal() returns the total in the cost type, which would wrap: sum the
  // tree's edges in 64 bits instead.
  std::vector<lemon::SmartGraph::Edge> tree;
  lemon::kruskal(graph, cost, std::back_inserter(tree));
  std::int64_t total = 0;
  for (const lemon::SmartGraph::Edge& edge : tree) total += cost[edge];
  std::cout << total << std::endl;
  return 0;
}
