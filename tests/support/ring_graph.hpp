#pragma once

#include <cstdint>
#include <string>

namespace mstweight::testing {

struct GraphText {
  std::string records;
  std::int64_t total;  // the weight of its minimum spanning forest
};

// A ring of `vertices` vertices (at least 3) with weights 1 + i % 1000, and
// chords of weight 5000 that no spanning tree needs: the forest is the ring
// without one of its heaviest edges. Big rings make every array of the graph
// large.
inline GraphText ringGraph(int vertices) {
  GraphText graph{"", 0};
  std::int64_t heaviest = 0;
  for (int i = 0; i < vertices; ++i) {
    const std::string name = "v" + std::to_string(i);
    const int weight = 1 + i % 1000;
    graph.records += name;
    graph.records += " v";
    graph.records += std::to_string((i + 1) % vertices);
    graph.records += ' ';
    graph.records += std::to_string(weight);
    graph.records += '\n';
    graph.records += name;
    graph.records += " v";
    graph.records += std::to_string((i + 2) % vertices);
    graph.records += " 5000\n";
    graph.total += weight;
    if (weight > heaviest) heaviest = weight;
  }
  graph.total -= heaviest;
  return graph;
}

}  // namespace mstweight::testing
