#include "graph/forest/prim_forest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graph/pairs/adjacency.hpp"
#include "graph/records/edge.hpp"
#include "support/graph_shapes.hpp"

namespace mstweight {
namespace {

using testing::IdGraph;
using testing::IdRecord;
using testing::LabelledGraph;

// The records as the graph stores them: self-loops dropped, each pair under
// its smaller id first.
std::vector<Edge> storedEdges(const IdGraph& graph) {
  std::vector<Edge> edges;
  for (const IdRecord& r : graph.records) {
    if (r.a != r.b)
      edges.push_back(r.a < r.b ? Edge{r.a, r.b, r.weight} : Edge{r.b, r.a, r.weight});
  }
  return edges;
}

// The limits each graph is run with: as chosen, and forced so that small
// graphs cross the thresholds (each kernel; few buckets, so buckets are
// opened into the heap; stale entries dropped often; 64-bit offsets).
const std::vector<std::pair<const char*, FrontierLimits>>& limitVariants() {
  static const std::vector<std::pair<const char*, FrontierLimits>> variants = {
      {"chosen", FrontierLimits{}},
      {"lazy frontier", FrontierLimits{0, 0, false, PrimKernel::lazyFrontier}},
      {"4 buckets", FrontierLimits{2, 0, false, PrimKernel::lazyFrontier}},
      {"2 buckets asked, 4 given", FrontierLimits{1, 0, false, PrimKernel::lazyFrontier}},
      {"8 buckets, compact at 1", FrontierLimits{3, 1, false, PrimKernel::lazyFrontier}},
      {"2^16 buckets, compact at 16", FrontierLimits{16, 16, false, PrimKernel::lazyFrontier}},
      {"64-bit offsets", FrontierLimits{0, 0, true, PrimKernel::lazyFrontier}},
      {"indexed heap", FrontierLimits{0, 0, false, PrimKernel::indexedHeap}},
  };
  return variants;
}

void expectMatches(const IdGraph& graph, std::int64_t expected, const std::string& label) {
  const std::vector<Edge> edges = storedEdges(graph);
  const Adjacency adjacency = buildAdjacency(edges.data(), edges.size(), graph.vertices);
  EXPECT_EQ(primTotal(adjacency, graph.vertices), expected) << label;
  for (const auto& [variant, limits] : limitVariants()) {
    EXPECT_EQ(primTotal(adjacency, graph.vertices, limits), expected) << label << ", " << variant;
  }
  EXPECT_EQ(primTotal(buildAdjacency(edges.data(), edges.size(), graph.vertices), graph.vertices),
            expected)
      << label << ", adjacency consumed";
}

TEST(PrimForest, SmallCases) {
  for (const LabelledGraph& c : testing::smallCases()) {
    expectMatches(c.graph, testing::referenceTotal(c.graph), c.label);
    const std::vector<Edge> edges = storedEdges(c.graph);
    const Adjacency adjacency = buildAdjacency(edges.data(), edges.size(), c.graph.vertices);
    EXPECT_EQ(primTotal(adjacency, c.graph.vertices), c.expected) << c.label;
  }
}

// Every shape with every weight draw, at sizes across the thresholds the
// frontier chooses from (buckets opened or not, stale entries dropped).
TEST(PrimForest, MatchesKruskalOnShapesAndWeightRanges) {
  testing::forEachShapeGraph({3, 40, 3000}, 2024, [](const LabelledGraph& g) {
    expectMatches(g.graph, g.expected, g.label);
  });
}

// Among them a vertex queued again on every step, thousands of entries for
// one vertex.
TEST(PrimForest, LargeGraphs) {
  for (const LabelledGraph& g : testing::largeGraphs()) expectMatches(g.graph, g.expected, g.label);
}

}  // namespace
}  // namespace mstweight
