#include "graph/forest/prim_forest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "graph/pairs/adjacency.hpp"
#include "graph/records/edge.hpp"
#include "support/reference_msf.hpp"

namespace mstweight {
namespace {

using testing::NamedEdge;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Edges over ids, as the graph stores them, and the same as named records
// for the references.
struct IdGraph {
  std::uint32_t vertices = 0;
  std::vector<Edge> edges;

  void add(std::uint32_t a, std::uint32_t b, std::int32_t weight) {
    if (a == b) return;  // the graph drops self-loops before this stage
    edges.push_back(a < b ? Edge{a, b, weight} : Edge{b, a, weight});
  }

  [[nodiscard]] std::vector<NamedEdge> named() const {
    std::vector<NamedEdge> records;
    // Every vertex appears, isolated ones by a self-loop (which never counts).
    for (std::uint32_t v = 0; v < vertices; ++v) records.push_back({name(v), name(v), 0});
    for (const Edge& e : edges) records.push_back({name(e.first), name(e.second), e.weight});
    return records;
  }

  static std::string name(std::uint32_t v) {
    std::string text = "v";
    return text.append(std::to_string(v));
  }
};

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

void expectMatchesReference(const IdGraph& graph, const std::string& label) {
  const std::int64_t expected = testing::kruskal(graph.named());
  const Adjacency adjacency =
      buildAdjacency(graph.edges.data(), graph.edges.size(), graph.vertices);
  EXPECT_EQ(primTotal(adjacency, graph.vertices), expected) << label;
  for (const auto& [variant, limits] : limitVariants()) {
    EXPECT_EQ(primTotal(adjacency, graph.vertices, limits), expected) << label << ", " << variant;
  }
  EXPECT_EQ(primTotal(buildAdjacency(graph.edges.data(), graph.edges.size(), graph.vertices),
                      graph.vertices),
            expected)
      << label << ", adjacency consumed";
}

TEST(PrimForest, SmallCases) {
  struct Case {
    const char* label;
    std::uint32_t vertices;
    std::vector<Edge> edges;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {"no vertices", 0, {}, 0},
      {"a single vertex", 1, {}, 0},
      {"isolated vertices", 5, {}, 0},
      {"one edge", 2, {{0, 1, -7}}, -7},
      {"the extremes", 3, {{0, 1, kMin}, {1, 2, kMax - 1}}, std::int64_t{kMin} + kMax - 1},
      {"equal keys", 4, {{0, 1, 3}, {0, 2, 3}, {0, 3, 3}, {1, 2, 3}, {2, 3, 3}}, 9},
      {"the no-edge weight never joins", 3, {{0, 1, kMax}, {1, 2, 1}}, 1},
      {"many trees", 6, {{0, 1, 1}, {2, 3, 2}, {4, 5, 3}}, 6},
  };
  for (const Case& c : cases) {
    IdGraph graph;
    graph.vertices = c.vertices;
    for (const Edge& e : c.edges) graph.add(e.first, e.second, e.weight);
    expectMatchesReference(graph, c.label);
    const Adjacency adjacency =
        buildAdjacency(graph.edges.data(), graph.edges.size(), graph.vertices);
    EXPECT_EQ(primTotal(adjacency, c.vertices), c.expected) << c.label;
  }
}

// Weight draws: narrow (one bucket a key), 1..1000 as in the benchmarks, any
// int32 with the extremes often, and all negative.
using WeightDraw = std::function<std::int32_t(std::mt19937_64&)>;

const std::vector<std::pair<const char*, WeightDraw>>& weightDraws() {
  static const std::vector<std::pair<const char*, WeightDraw>> draws = {
      {"weights 0..2", [](std::mt19937_64& r) { return static_cast<std::int32_t>(r() % 3); }},
      {"weights 1..1000",
       [](std::mt19937_64& r) { return static_cast<std::int32_t>(1 + r() % 1000); }},
      {"any int32",
       [](std::mt19937_64& r) {
         switch (r() % 16) {
           case 0:
             return kMin;
           case 1:
             return kMax - 1;
           case 2:
             return kMax;
           default:
             return static_cast<std::int32_t>(static_cast<std::uint32_t>(r()));
         }
       }},
      {"negative", [](std::mt19937_64& r) { return -static_cast<std::int32_t>(r() % 100000); }},
  };
  return draws;
}

// Graph shapes, each over about `size` vertices.
using Shape = std::function<IdGraph(std::uint32_t, std::mt19937_64&, const WeightDraw&)>;

const std::vector<std::pair<const char*, Shape>>& shapes() {
  static const std::vector<std::pair<const char*, Shape>> all = {
      {"uniform",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g;
         g.vertices = size;
         for (std::uint32_t i = 0; i < 4 * size; ++i) {
           g.add(static_cast<std::uint32_t>(r() % size), static_cast<std::uint32_t>(r() % size),
                 weight(r));
         }
         return g;
       }},
      {"a vertex of huge degree",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g;
         g.vertices = size;
         for (std::uint32_t v = 1; v < size; ++v) g.add(0, v, weight(r));
         for (std::uint32_t i = 0; i < size / 4; ++i) {
           g.add(static_cast<std::uint32_t>(r() % size), static_cast<std::uint32_t>(r() % size),
                 weight(r));
         }
         return g;
       }},
      {"a forest of many small trees",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g;
         g.vertices = size;
         for (std::uint32_t v = 1; v < size; ++v) {
           if (v % 5 != 0) g.add(v, v - 1 - static_cast<std::uint32_t>(r() % (v % 5)), weight(r));
         }
         return g;
       }},
      {"grid",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g;
         std::uint32_t side = 1;
         while (side * side < size) ++side;
         g.vertices = side * side;
         for (std::uint32_t y = 0; y < side; ++y) {
           for (std::uint32_t x = 0; x < side; ++x) {
             const std::uint32_t v = y * side + x;
             if (x + 1 < side) g.add(v, v + 1, weight(r));
             if (y + 1 < side) g.add(v, v + side, weight(r));
           }
         }
         return g;
       }},
      {"dense",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g;
         g.vertices = size / 8 + 2;
         for (std::uint32_t a = 0; a < g.vertices; ++a) {
           for (std::uint32_t b = a + 1; b < g.vertices; ++b) g.add(a, b, weight(r));
         }
         return g;
       }},
  };
  return all;
}

// Every shape with every weight draw, at sizes across the thresholds the
// frontier chooses from (buckets opened or not, stale entries dropped).
TEST(PrimForest, MatchesKruskalOnShapesAndWeightRanges) {
  std::mt19937_64 random(2024);
  for (const std::uint32_t size : {3U, 40U, 3000U}) {
    for (const auto& [shapeName, shape] : shapes()) {
      for (const auto& [drawName, draw] : weightDraws()) {
        const IdGraph graph = shape(size, random, draw);
        expectMatchesReference(
            graph, std::string(shapeName) + ", " + drawName + ", size " + std::to_string(size));
      }
    }
  }
}

// Prim takes a path of very light edges in order, and each vertex on it
// offers the last vertex a lighter edge than the one before: that vertex is
// queued again on every step, thousands of entries for one vertex.
TEST(PrimForest, OneVertexImprovedThousandsOfTimes) {
  constexpr std::uint32_t kPath = 20000;
  IdGraph graph;
  graph.vertices = kPath + 1;
  for (std::uint32_t v = 0; v + 1 < kPath; ++v) {
    graph.add(v, v + 1, -1000000 + static_cast<std::int32_t>(v));
  }
  for (std::uint32_t v = 0; v < kPath; ++v) graph.add(v, kPath, -static_cast<std::int32_t>(v));
  expectMatchesReference(graph, "one vertex improved on every step");
}

}  // namespace
}  // namespace mstweight
