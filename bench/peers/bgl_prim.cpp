// Boost Graph Library: Prim's algorithm on an adjacency_list, one tree per
// component.
//
// prim_minimum_spanning_tree() is Dijkstra's search with the path length
// replaced by the last edge's weight. Called as it is, it falls short twice:
// it spans only the start vertex's component, and it passes 0 as Dijkstra's
// zero, so that any negative weight throws negative_edge. So this calls the
// same search directly, from every vertex the previous searches left white,
// with one colour map shared by all (no reinitialisation per component), and
// with INT_MIN as zero, which no weight is less than. A root's key is that
// zero, and roots add nothing to the total.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <boost/graph/prim_minimum_spanning_tree.hpp>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <numeric>
#include <vector>

#include "simple_graph_input.hpp"

// An exception from the library ends the run, and so it should here.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  peers::SimpleGraph input = peers::readSimpleGraphOrExit(argc, argv);

  using Graph =
      boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                            boost::property<boost::edge_weight_t, std::int32_t>>;
  using Vertex = boost::graph_traits<Graph>::vertex_descriptor;
  Graph graph(input.vertexCount);
  for (const peers::WeightedEdge& edge : input.edges) {
    boost::add_edge(edge.u, edge.v, edge.weight, graph);
  }
  std::vector<peers::WeightedEdge>().swap(input.edges);

  const std::size_t vertexCount = boost::num_vertices(graph);
  std::vector<Vertex> parent(vertexCount);
  std::iota(parent.begin(), parent.end(), Vertex{0});
  std::vector<std::int32_t> key(vertexCount, std::numeric_limits<std::int32_t>::max());
  std::vector<boost::default_color_type> color(vertexCount, boost::white_color);
  const auto index = boost::get(boost::vertex_index, graph);
  const std::int32_t zero = std::numeric_limits<std::int32_t>::min();
  for (Vertex root = 0; root < vertexCount; ++root) {
    if (color[root] != boost::white_color) continue;
    key[root] = zero;
    boost::dijkstra_shortest_paths_no_init(
        graph, root, boost::make_iterator_property_map(parent.begin(), index),
        boost::make_iterator_property_map(key.begin(), index),
        boost::get(boost::edge_weight, graph), index, std::less<>(),
        boost::detail::_project2nd<std::int32_t, std::int32_t>(), zero,
        boost::default_dijkstra_visitor(), boost::make_iterator_property_map(color.begin(), index));
  }
  std::int64_t total = 0;
  for (Vertex v = 0; v < vertexCount; ++v) {
    if (parent[v] != v) total += key[v];
  }
  std::cout << total << std::endl;
  return 0;
}
