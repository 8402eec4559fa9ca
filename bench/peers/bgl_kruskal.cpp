// Boost Graph Library: kruskal_minimum_spanning_tree on an adjacency_list.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/kruskal_min_spanning_tree.hpp>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <vector>

#include "simple_graph_input.hpp"

// Loads the reduced edge list, copies it into the library's graph, collects the edges that
// Kruskal's algorithm picks and prints the sum of their weights; on a disconnected input they form
// a spanning forest.
int main(int argc, char** argv) {
  peers::SimpleGraph input = peers::readSimpleGraphOrExit(argc, argv);

  using Graph =
      boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                            boost::property<boost::edge_weight_t, std::int32_t>>;
  Graph graph(input.vertexCount);
  for (const peers::WeightedEdge& edge : input.edges) {
    boost::add_edge(edge.u, edge.v, edge.weight, graph);
  }
  // Swapping with an empty temporary gives the list's memory back before the search; clear() would
  // keep the capacity.
  std::vector<peers::WeightedEdge>().swap(input.edges);

  std::vector<boost::graph_traits<Graph>::edge_descriptor> tree;
  boost::kruskal_minimum_spanning_tree(graph, std::back_inserter(tree));
  const auto weight = boost::get(boost::edge_weight, graph);
  std::int64_t total = 0;
  for (const auto& edge : tree) total += boost::get(weight, edge);
  std::cout << total << std::endl;
  return 0;
}
