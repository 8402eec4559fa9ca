#include "graph/graph.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/names/name_hash.hpp"
#include "parallel/thread_pool.hpp"
#include "support/reference_msf.hpp"

namespace mstweight {
namespace {

using testing::NamedEdge;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// Fixed, so that a failure replays.
constexpr NameHashSeed kSeed{0x9e3779b97f4a7c15ULL, 0x2545f4914f6cdd1dULL};

// Built by append: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
std::string numbered(std::string prefix, std::uint64_t number) {
  return prefix.append(std::to_string(number));
}

Graph graphOf(const std::vector<NamedEdge>& records) {
  Graph graph(kSeed);
  for (const NamedEdge& e : records) graph.addEdge(e.name1, e.name2, e.weight);
  return graph;
}

struct SpanningCase {
  const char* label;
  std::vector<NamedEdge> records;
  std::int64_t expected;
};

TEST(MinimumSpanningWeight, Cases) {
  const std::vector<SpanningCase> cases = {
      {"no vertices", {}, 0},
      {"triangle", {{"A", "B", 4}, {"B", "C", 1}, {"A", "C", 3}}, 4},
      {"two components", {{"A", "B", 5}, {"C", "D", 2}}, 7},
      {"negative weight", {{"A", "B", -3}}, -3},
      {"only a self-loop", {{"A", "A", 9}}, 0},
      {"self-loop lighter than the tree", {{"A", "A", -100}, {"A", "B", 2}}, 2},
      {"no-edge weight never joins", {{"A", "B", kMax}}, 0},
      {"no-edge weight beside a real edge", {{"A", "B", kMax}, {"B", "C", 6}}, 6},
      {"equal weights", {{"A", "B", 1}, {"A", "C", 1}, {"B", "C", 1}}, 2},
      {"equal weights, other order", {{"B", "C", 1}, {"A", "C", 1}, {"A", "B", 1}}, 2},
      {"repeat heavier wins", {{"A", "B", 1}, {"A", "B", 10}}, 10},
      {"repeat reversed lighter wins", {{"A", "B", 5}, {"B", "A", 3}}, 3},
      {"repeat with no-edge weight removes the pair", {{"A", "B", 1}, {"B", "A", kMax}}, 0},
      {"repeat in a cycle", {{"A", "B", 1}, {"B", "C", 2}, {"A", "C", 3}, {"A", "B", 9}}, 5},
      {"zero weights", {{"A", "B", 0}, {"B", "C", 0}}, 0},
      {"sum above 32 bits",
       {{"A", "B", kMax - 1}, {"B", "C", kMax - 1}, {"C", "D", kMax - 1}},
       3 * std::int64_t{kMax - 1}},
      {"sum below 32 bits", {{"A", "B", kMin}, {"B", "C", kMin}}, 2 * std::int64_t{kMin}},
      {"smallest weight", {{"A", "B", kMin}, {"A", "B", kMin}}, kMin},
      {"case-sensitive names", {{"a", "A", 1}, {"A", "b", 2}, {"b", "a", 3}}, 3},
      {"names differing in the first of five bytes",
       {{"a\377cde", "b\377cde", 5}, {"b\377cde", "c", 7}},
       12},
      {"names differing in the last of eight bytes",
       {{"abcdefgh", "abcdefgi", 5}, {"abcdefgi", "abcdefgj", 7}},
       12},
      {"empty name", {{"", "A", 5}}, 5},
      {"empty name, self-loop", {{"", "", 5}}, 0},
      {"empty name is not the NUL byte", {{"", std::string(1, '\0'), 5}}, 5},
  };
  for (const SpanningCase& c : cases) {
    EXPECT_EQ(graphOf(c.records).minimumSpanningWeight(), c.expected) << c.label;
    EXPECT_EQ(testing::literalPrim(c.records), c.expected) << "reference: " << c.label;
  }
}

TEST(MinimumSpanningWeight, LeavesTheGraphUnchanged) {
  const Graph graph = graphOf({{"A", "B", 4}, {"B", "C", 1}, {"A", "C", 3}, {"D", "E", 2}});
  EXPECT_EQ(graph.minimumSpanningWeight(), 6);
  EXPECT_EQ(graph.minimumSpanningWeight(), 6);
  EXPECT_EQ(graph.vertexCount(), 5U);
}

// A path of 5000 edges through the names a0, a1, ... of two to five bytes.
TEST(MinimumSpanningWeight, LongPathOfShortNames) {
  std::vector<NamedEdge> edges;
  for (std::uint64_t i = 0; i < 5000; ++i)
    edges.push_back({numbered("a", i), numbered("a", i + 1), 1});
  const Graph graph = graphOf(edges);
  EXPECT_EQ(graph.vertexCount(), 5001U);
  EXPECT_EQ(graph.minimumSpanningWeight(), 5000);
}

TEST(Graph, VerticesAreTheNamesMentioned) {
  EXPECT_EQ(Graph(kSeed).vertexCount(), 0U);
  EXPECT_EQ(graphOf({{"", "", 7}}).vertexCount(), 1U);
  EXPECT_EQ(graphOf({{"", std::string(1, '\0'), 7}}).vertexCount(), 2U);
  EXPECT_EQ(graphOf({{"A", "A", 7}}).vertexCount(), 1U);
  EXPECT_EQ(graphOf({{"a", "A", 1}, {"A", "a", 2}}).vertexCount(), 2U);
  EXPECT_EQ(graphOf({{"A10", "A9", 1}, {"A9", "A1", 1}, {"A", "A10", 1}}).vertexCount(), 4U);
}

// Thousands of small random graphs, drawn so that repeated pairs, self-loops,
// the no-edge weight, the 32-bit extremes and several components all turn up,
// against both references.
// A graph built by workers counts its vertices from the shared table, and
// the calls that only the one-thread build can answer say so instead of
// answering for an empty graph.
TEST(Graph, ConcurrentBuildAnswersOrRefusesEveryCall) {
  ThreadPool pool(2);
  Graph graph(kSeed);
  EXPECT_THROW(static_cast<void>(graph.beginPiece(0)), std::logic_error);
  graph.addEdge("a", "b", 1);
  graph.startConcurrentBuild(pool, 0);
  const std::size_t piece = graph.beginPiece(1);
  const EdgeRecord records[] = {{"b", "c", 2}, {"c", "a", 5}};
  graph.addEdges(1, records);
  graph.endPiece(1, piece);
  graph.usePieces(std::span<const std::size_t>(&piece, 1));
  EXPECT_EQ(graph.vertexCount(), 3U);
  EXPECT_THROW(static_cast<void>(graph.minimumSpanningWeight()), std::logic_error);
  EXPECT_THROW(graph.addEdges(records), std::logic_error);
  EXPECT_EQ(std::move(graph).minimumSpanningWeight(), 3);
}

TEST(MinimumSpanningWeight, MatchesReferencesOnRandomGraphs) {
  std::mt19937_64 random(7);
  const std::vector<std::int32_t> specialWeights = {kMax, kMin, kMax - 1, 0, -1};
  for (int round = 0; round < 3000; ++round) {
    const int vertices = 1 + static_cast<int>(random() % 12);
    const int records = static_cast<int>(random() % 30);
    std::vector<NamedEdge> edges;
    for (int i = 0; i < records; ++i) {
      // Names of varied length, so that short and long interning both run.
      const auto name = [&] {
        const std::uint64_t id = random() % vertices;
        return numbered(id % 3 == 0 ? "a-long-vertex-name-" : "v", id);
      };
      const std::int32_t weight = random() % 8 == 0
                                      ? specialWeights[random() % specialWeights.size()]
                                      : static_cast<std::int32_t>(random() % 21) - 5;
      edges.push_back({name(), name(), weight});
    }
    const std::int64_t expected = testing::kruskal(edges);
    ASSERT_EQ(testing::literalPrim(edges), expected) << "round " << round;
    ASSERT_EQ(graphOf(edges).minimumSpanningWeight(), expected) << "round " << round;
  }
}

// A larger sparse graph where the heap and the adjacency see real traffic.
TEST(MinimumSpanningWeight, MatchesKruskalOnALargerGraph) {
  std::mt19937_64 random(11);
  std::vector<NamedEdge> edges;
  for (int i = 0; i < 60000; ++i) {
    edges.push_back({numbered("n", random() % 20000), numbered("n", random() % 20000),
                     static_cast<std::int32_t>(random() % 1000000) - 500000});
  }
  EXPECT_EQ(graphOf(edges).minimumSpanningWeight(), testing::kruskal(edges));
}

// The input's length only sizes the name table: right, far too small, too
// large (the table is then sized from it, from 2^14 names on, and
// grows from there) or absent, the vertices and the total stay the same.
TEST(Graph, SizeHintsNeverChangeTheResult) {
  std::mt19937_64 random(13);
  std::vector<NamedEdge> edges;
  std::uint64_t bytes = 0;
  for (int i = 0; i < 400000; ++i) {
    edges.push_back({numbered(i % 2 == 0 ? "n" : "a-long-vertex-name-", random() % 400000),
                     numbered("n", random() % 400000),
                     static_cast<std::int32_t>(random() % 1000000) - 500000});
    bytes += edges.back().name1.size() + edges.back().name2.size() + 10;
  }
  const std::int64_t expected = testing::kruskal(edges);
  const std::uint32_t vertices = graphOf(edges).vertexCount();
  ASSERT_GT(vertices, 1U << 18);
  for (const std::uint64_t hint :
       {std::uint64_t{0}, std::uint64_t{1}, bytes, 10 * bytes, std::uint64_t{1} << 40}) {
    Graph graph(kSeed);
    graph.expectInputBytes(hint);
    graph.addEdges(std::span<const EdgeRecord>());
    for (std::size_t first = 0; first < edges.size(); first += 64) {
      std::vector<EdgeRecord> batch;
      for (std::size_t i = first; i < edges.size() && i < first + 64; ++i) {
        batch.push_back({edges[i].name1, edges[i].name2, edges[i].weight});
      }
      graph.addEdges(batch);
    }
    EXPECT_EQ(graph.vertexCount(), vertices) << hint;
    EXPECT_EQ(std::move(graph).minimumSpanningWeight(), expected) << hint;
  }
}

}  // namespace
}  // namespace mstweight
