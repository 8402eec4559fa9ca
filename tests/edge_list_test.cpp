#include "graph/records/edge_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "graph/graph.hpp"
#include "graph/names/name_hash.hpp"
#include "support/reference_msf.hpp"

namespace mstweight {
namespace {

constexpr NameHashSeed kSeed{0x1234, 0x5678};
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

using PairWeights = std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t>;

// The last weight of each pair among the stored records.
PairWeights lastWeights(const EdgeList& edges) {
  PairWeights weights;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges.data()[i];
    EXPECT_LT(e.first, e.second);
    weights[{e.first, e.second}] = e.weight;
  }
  return weights;
}

// Compaction, called at random moments, must keep each pair's last weight
// (in either order of the ids), drop pairs whose last weight is the no-edge
// weight, and leave no pair twice.
TEST(EdgeList, CompactionKeepsTheLastWeightOfEachPair) {
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    EdgeList edges(kSeed);
    PairWeights expected;
    for (int i = 0; i < 300; ++i) {
      const std::uint32_t a = random() % 12;
      const std::uint32_t b = (a + 1 + random() % 11) % 12;
      const std::int32_t w = random() % 10 == 0 ? kMax : static_cast<std::int32_t>(random() % 50);
      edges.add(a, b, w);
      expected[std::minmax(a, b)] = w;
      if (random() % 40 == 0) edges.compact();
    }
    edges.compact();
    std::erase_if(expected, [](const auto& entry) { return entry.second == kMax; });
    const PairWeights kept = lastWeights(edges);
    ASSERT_EQ(kept, expected) << "round " << round;
    ASSERT_EQ(edges.size(), kept.size()) << "a pair is stored twice";
  }
}

// More records than the first compaction threshold over a few pairs: the
// array stays small and the total is that of the last weights.
TEST(EdgeList, RepeatsDoNotAccumulate) {
  EdgeList edges(kSeed);
  std::size_t largest = 0;
  for (std::size_t i = 0; i < 2 * EdgeList::kFirstCompaction; ++i) {
    edges.add(i % 2, 2 + i % 3, 1);
    largest = std::max(largest, edges.size());
  }
  EXPECT_LE(largest, EdgeList::kFirstCompaction);

  Graph graph(kSeed);
  std::vector<testing::NamedEdge> lastCycle;
  const std::size_t records = 2 * EdgeList::kFirstCompaction + 1000;
  for (std::size_t i = 0; i < records; ++i) {
    testing::NamedEdge edge{i % 2 == 0 ? "a" : "b", i % 3 == 0 ? "c" : "d",
                            static_cast<std::int32_t>(i % 1000)};
    graph.addEdge(edge.name1, edge.name2, edge.weight);
    // Every pair comes round once in six records.
    if (i + 6 >= records) lastCycle.push_back(edge);
  }
  EXPECT_EQ(graph.minimumSpanningWeight(), testing::kruskal(lastCycle));
}

struct RepeatShareCase {
  const char* label;
  std::size_t records;
  std::size_t distinctPairs;  // record i is of pair i % distinctPairs
  double expected;
};

// Small arrays are sampled whole, so the estimate is exact; a large one is
// sampled and must still be close.
TEST(EdgeList, EstimatedRepeatShare) {
  const std::vector<RepeatShareCase> cases = {
      {"empty", 0, 1, 1.0},
      {"no repeats", 1000, 1000, 0.0},
      {"one pair", 1000, 1, 0.999},
      {"each pair twice", 1000, 500, 0.5},
      {"each pair five times", 5000, 1000, 0.8},
      {"sampled: no repeats", 3'000'000, 3'000'000, 0.0},
      {"sampled: each pair five times", 3'000'000, 600'000, 0.8},
  };
  for (const RepeatShareCase& c : cases) {
    EdgeList edges(kSeed);
    for (std::size_t i = 0; i < c.records; ++i) {
      const auto pair = static_cast<std::uint32_t>(i % c.distinctPairs);
      edges.add(pair, pair + 1, 1);
    }
    EXPECT_NEAR(edges.estimatedRepeatShare(), c.expected, 0.01) << c.label;
  }
}

// A file without repeats past the first compaction point is not compacted
// (the sample finds nothing to drop); one where every pair comes five times
// is, and stays near the number of distinct pairs.
TEST(EdgeList, CompactsOnlyWhenRepeatsAreMany) {
  const std::size_t records = EdgeList::kFirstCompaction + 1000;
  EdgeList distinct(kSeed);
  for (std::size_t i = 0; i < records; ++i) {
    distinct.add(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1), 1);
  }
  EXPECT_EQ(distinct.compactions(), 0U);
  EXPECT_EQ(distinct.size(), records);

  EdgeList repeated(kSeed);
  const std::size_t pairs = EdgeList::kFirstCompaction / 5;
  for (std::size_t i = 0; i < records; ++i) {
    const auto pair = static_cast<std::uint32_t>(i % pairs);
    repeated.add(pair, pair + 1, static_cast<std::int32_t>(i));
  }
  EXPECT_EQ(repeated.compactions(), 1U);
  EXPECT_LE(repeated.size(), pairs + 1000);
}

}  // namespace
}  // namespace mstweight
