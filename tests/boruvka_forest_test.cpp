#include "graph/forest/boruvka_forest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/pairs/edge_buckets.hpp"
#include "graph/records/edge.hpp"
#include "parallel/thread_pool.hpp"
#include "support/graph_shapes.hpp"

namespace mstweight {
namespace {

using testing::IdGraph;
using testing::IdRecord;
using testing::LabelledGraph;

// The graph's distinct pairs, each under its smaller id, with the weight of
// its last record; self-loops and 2147483647-weight pairs left out.
std::vector<std::vector<EdgeBuckets::Entry>> rowsOf(const IdGraph& graph) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> last;
  for (const IdRecord& r : graph.records) {
    if (r.a != r.b) last[std::minmax(r.a, r.b)] = r.weight;
  }
  std::vector<std::vector<EdgeBuckets::Entry>> rows(graph.vertices);
  for (const auto& [pair, weight] : last) {
    if (weight != kNoEdgeWeight) rows[pair.first].push_back({pair.second, weight});
  }
  return rows;
}

// The rows in buckets of `width` consecutive sources (0: one bucket for
// all), each row's entries in a random order.
EdgeBuckets toBuckets(std::vector<std::vector<EdgeBuckets::Entry>> rows, std::uint32_t width,
                      std::mt19937_64& random) {
  const auto vertices = static_cast<std::uint32_t>(rows.size());
  if (width == 0) width = std::max<std::uint32_t>(vertices, 1);
  EdgeBuckets edges;
  edges.vertexCount = vertices;
  std::vector<std::size_t> bucketStarts;
  std::uint32_t count = 0;
  for (std::uint32_t first = 0; first < vertices; first += count) {
    count = std::min(width, vertices - first);
    EdgeBuckets::Bucket& bucket = edges.buckets.emplace_back();
    bucket.firstVertex = first;
    bucket.offsets = PodArray<std::uint32_t>::zeroed(std::size_t{count} + 1);
    bucketStarts.push_back(edges.entryStore.size());
    for (std::uint32_t i = 0; i < count; ++i) {
      std::vector<EdgeBuckets::Entry>& row = rows[first + i];
      std::shuffle(row.begin(), row.end(), random);
      for (const EdgeBuckets::Entry& entry : row) edges.entryStore.push_back(entry);
      bucket.offsets[i + 1] =
          static_cast<std::uint32_t>(edges.entryStore.size() - bucketStarts.back());
    }
  }
  // The stretches are taken once the store has stopped growing.
  bucketStarts.push_back(edges.entryStore.size());
  for (std::size_t b = 0; b < edges.buckets.size(); ++b) {
    edges.buckets[b].entries = std::span<EdgeBuckets::Entry>(
        edges.entryStore.data() + bucketStarts[b], bucketStarts[b + 1] - bucketStarts[b]);
  }
  return edges;
}

ThreadPool& pool(unsigned workers) {
  static std::map<unsigned, std::unique_ptr<ThreadPool>> pools;
  std::unique_ptr<ThreadPool>& slot = pools[workers];
  if (!slot) slot = std::make_unique<ThreadPool>(workers);
  return *slot;
}

constexpr unsigned kPoolSizes[] = {1, 2, 3, 8};

// The schedules a graph of `vertices` runs under: the light step never
// taken, taken as the program takes it, gathered from the first round on
// (taken every other round, or after every round), from a second and from
// a later one, with few edges and with many, joined on one thread and on
// the workers, and giving up on a room too small; the edges flat from the
// first round's scan on, never, and from a later one after light steps.
std::vector<std::pair<std::string, BoruvkaSchedule>> roundSchedules(std::uint32_t vertices) {
  const auto at = [](std::uint32_t from, std::uint32_t share, std::uint32_t room = 4,
                     std::uint32_t oneThreadBelow = ~0U, std::uint32_t againFrom = ~0U) {
    return BoruvkaSchedule{.denseFinish = 0,
                           .lightFrom = from,
                           .lightShare = share,
                           .lightWhen = 0,
                           .lightAgainFrom = againFrom,
                           .lightRoom = room,
                           .lightOneThreadBelow = oneThreadBelow};
  };
  return {{"no light step", {.lightShare = 0}},
          {"the program's", {}},
          {"light step from the first round, share 1", at(vertices, 1)},
          {"light step from the first round, share 8", at(vertices, 8)},
          {"light step from the first round on the workers", at(vertices, 4, 4, 0)},
          {"light step after every round", at(vertices, 2, 4, ~0U, 0)},
          {"light step from a second round", at(vertices / 3, 3)},
          {"light step from later rounds on the workers", at(vertices / 40, 2, 4, 0)},
          {"light step outgrown", at(vertices, 3, 0)},
          {"flat from the first round", {.flatShare = 1e9}},
          {"never flat", {.flatShare = 0}},
          {"flat after light steps",
           {.denseFinish = 0,
            .flatShare = 0.5,
            .lightFrom = vertices,
            .lightShare = 2,
            .lightWhen = 0,
            .lightAgainFrom = 0}}};
}

// Each graph at each pool size, in buckets of each width, with rounds to the
// end, with the last step taken early and as chosen, and with the light step
// as each schedule takes it.
void expectMatches(const IdGraph& graph, std::int64_t expected, const std::string& label,
                   const std::vector<std::uint32_t>& widths = {1, 2, 7, 0},
                   const std::vector<std::uint32_t>& denseFinishes = {
                       0, 16, BoruvkaSchedule{}.denseFinish}) {
  const std::vector<std::vector<EdgeBuckets::Entry>> rows = rowsOf(graph);
  std::mt19937_64 random(graph.records.size());
  for (const unsigned workers : kPoolSizes) {
    for (const std::uint32_t width : widths) {
      for (const std::uint32_t dense : denseFinishes) {
        EXPECT_EQ(
            boruvkaTotal(toBuckets(rows, width, random), pool(workers), {.denseFinish = dense}),
            expected)
            << label << ", " << workers << " workers, bucket width " << width
            << ", dense finish at " << dense;
      }
      for (const auto& [name, schedule] : roundSchedules(graph.vertices)) {
        EXPECT_EQ(boruvkaTotal(toBuckets(rows, width, random), pool(workers), schedule), expected)
            << label << ", " << workers << " workers, bucket width " << width << ", " << name;
      }
    }
  }
}

TEST(BoruvkaForest, SmallCases) {
  for (const LabelledGraph& c : testing::smallCases()) {
    std::mt19937_64 random(1);
    EXPECT_EQ(boruvkaTotal(toBuckets(rowsOf(c.graph), 1, random), pool(3)), c.expected) << c.label;
    expectMatches(c.graph, testing::referenceTotal(c.graph), c.label);
  }
}

TEST(BoruvkaForest, MatchesKruskalOnShapesAndWeights) {
  testing::forEachShapeGraph({3, 40, 1000}, 2025, [](const LabelledGraph& g) {
    expectMatches(g.graph, g.expected, g.label);
  });
}

// Enough edges that every phase splits into many blocks and the workers'
// offers to one component's word race, with ties that only the order of the
// words resolves; one vertex offered a lighter edge by every vertex of a
// path; long chains of hooks.
TEST(BoruvkaForest, LargeGraphs) {
  for (const LabelledGraph& g : testing::largeGraphs()) {
    expectMatches(g.graph, g.expected, g.label, {64, 4096}, {0, BoruvkaSchedule{}.denseFinish});
  }
}

// The workers walk and shorten the same chains at once while numbering the
// roots, again and again, with the rows in a new order each time.
TEST(BoruvkaForest, LongChainsOfHooks) {
  std::mt19937_64 random(5);
  const LabelledGraph chains = testing::longChainsOfHooks(random);
  const std::vector<std::vector<EdgeBuckets::Entry>> rows = rowsOf(chains.graph);
  for (const unsigned workers : {2U, 3U, 8U}) {
    for (int run = 0; run < 6; ++run) {
      EXPECT_EQ(boruvkaTotal(toBuckets(rows, 256, random), pool(workers), {.denseFinish = 0}),
                chains.expected)
          << workers << " workers";
    }
  }
}

}  // namespace
}  // namespace mstweight
