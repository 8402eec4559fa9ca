// igraph: igraph_minimum_spanning_tree, which with weights runs Prim's
// algorithm over every component.
#include <igraph.h>

#include <cstdint>
#include <iostream>
#include <vector>

#include "simple_graph_input.hpp"

int main(int argc, char** argv) {
  peers::SimpleGraph input = peers::readSimpleGraphOrExit(argc, argv);

  const auto edgeCount = static_cast<igraph_integer_t>(input.edges.size());
  igraph_vector_int_t ends;
  igraph_vector_t weights;
  igraph_vector_int_init(&ends, 2 * edgeCount);
  igraph_vector_init(&weights, edgeCount);
  for (igraph_integer_t i = 0; i < edgeCount; ++i) {
    const peers::WeightedEdge& edge = input.edges[static_cast<std::size_t>(i)];
    VECTOR(ends)[2 * i] = edge.u;
    VECTOR(ends)[2 * i + 1] = edge.v;
    VECTOR(weights)[i] = edge.weight;
  }
  std::vector<peers::WeightedEdge>().swap(input.edges);
  igraph_t graph;
  igraph_create(&graph, &ends, static_cast<igraph_integer_t>(input.vertexCount), IGRAPH_UNDIRECTED);
  igraph_vector_int_destroy(&ends);

  igraph_vector_int_t tree;
  igraph_vector_int_init(&tree, 0);
  igraph_minimum_spanning_tree(&graph, &tree, &weights);
  // The weights are doubles, exact for 32-bit integers; the sum is kept in
  // 64-bit integers so that it is exact too.
  std::int64_t total = 0;
  for (igraph_integer_t i = 0; i < igraph_vector_int_size(&tree); ++i) {
    total += static_cast<std::int64_t>(VECTOR(weights)[VECTOR(tree)[i]]);
  }
  std::cout << total << std::endl;
  igraph_vector_int_destroy(&tree);
  igraph_vector_destroy(&weights);
  igraph_destroy(&graph);
  return 0;
}
