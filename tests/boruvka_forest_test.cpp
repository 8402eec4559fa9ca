#include "graph/forest/boruvka_forest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/pairs/edge_buckets.hpp"
#include "parallel/thread_pool.hpp"
#include "support/reference_msf.hpp"

namespace mstweight {
namespace {

using testing::NamedEdge;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct Record {
  std::uint32_t a;
  std::uint32_t b;
  std::int32_t weight;
};

// Records over ids below `vertices`, as read: pairs may repeat (the last
// weight counts), be self-loops or weigh 2147483647.
struct Graph {
  std::uint32_t vertices = 0;
  std::vector<Record> records;
};

// The same graph as named records for the reference, every id appearing (an
// isolated one by a self-loop, which never counts).
std::vector<NamedEdge> named(const Graph& graph) {
  const auto name = [](std::uint32_t v) { return std::string("v").append(std::to_string(v)); };
  std::vector<NamedEdge> records;
  for (std::uint32_t v = 0; v < graph.vertices; ++v) records.push_back({name(v), name(v), 0});
  for (const Record& r : graph.records) records.push_back({name(r.a), name(r.b), r.weight});
  return records;
}

// The graph's distinct pairs, each under its smaller id, with the weight of
// its last record; self-loops and 2147483647-weight pairs left out.
std::vector<std::vector<EdgeBuckets::Entry>> rowsOf(const Graph& graph) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> last;
  for (const Record& r : graph.records) {
    if (r.a != r.b) last[std::minmax(r.a, r.b)] = r.weight;
  }
  std::vector<std::vector<EdgeBuckets::Entry>> rows(graph.vertices);
  for (const auto& [pair, weight] : last) {
    if (weight != kMax) rows[pair.first].push_back({pair.second, weight});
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
  std::uint32_t count = 0;
  for (std::uint32_t first = 0; first < vertices; first += count) {
    count = std::min(width, vertices - first);
    EdgeBuckets::Bucket& bucket = edges.buckets.emplace_back();
    bucket.firstVertex = first;
    bucket.offsets = PodArray<std::uint32_t>::zeroed(std::size_t{count} + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::vector<EdgeBuckets::Entry>& row = rows[first + i];
      std::shuffle(row.begin(), row.end(), random);
      for (const EdgeBuckets::Entry& entry : row) bucket.entries.push_back(entry);
      bucket.offsets[i + 1] = static_cast<std::uint32_t>(bucket.entries.size());
    }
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

// Each graph at each pool size, in buckets of each width, with rounds to the
// end, with the last step taken early and as chosen.
void expectMatchesKruskal(const Graph& graph, const std::string& label,
                          const std::vector<std::uint32_t>& widths = {1, 2, 7, 0},
                          const std::vector<std::uint32_t>& denseFinishes = {0, 16,
                                                                             kBoruvkaDenseFinish}) {
  const std::int64_t expected = testing::kruskal(named(graph));
  const std::vector<std::vector<EdgeBuckets::Entry>> rows = rowsOf(graph);
  std::mt19937_64 random(graph.records.size());
  for (const unsigned workers : kPoolSizes) {
    for (const std::uint32_t width : widths) {
      for (const std::uint32_t dense : denseFinishes) {
        EXPECT_EQ(boruvkaTotal(toBuckets(rows, width, random), pool(workers), dense), expected)
            << label << ", " << workers << " workers, bucket width " << width
            << ", dense finish at " << dense;
      }
    }
  }
}

TEST(BoruvkaForest, SmallCases) {
  struct Case {
    const char* label;
    std::uint32_t vertices;
    std::vector<Record> records;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {"no vertices", 0, {}, 0},
      {"isolated vertices", 5, {}, 0},
      {"one edge", 2, {{0, 1, -7}}, -7},
      {"the extremes", 3, {{0, 1, kMin}, {1, 2, kMax - 1}}, std::int64_t{kMin} + kMax - 1},
      {"beyond 32 bits",
       4,
       {{0, 1, kMax - 1}, {1, 2, kMax - 1}, {3, 2, kMax - 1}},
       3 * std::int64_t{kMax - 1}},
      {"below 32 bits",
       4,
       {{0, 1, kMin}, {2, 1, kMin}, {2, 3, kMin}, {0, 3, kMin}},
       3 * std::int64_t{kMin}},
      {"equal weights everywhere", 4, {{0, 1, 3}, {0, 2, 3}, {0, 3, 3}, {1, 2, 3}, {2, 3, 3}}, 9},
      {"a triangle that could close", 3, {{0, 1, 5}, {1, 2, 5}, {2, 0, 5}}, 10},
      {"the no-edge weight never joins", 3, {{0, 1, kMax}, {1, 2, 1}}, 1},
      {"trees among isolated ids", 9, {{1, 2, 1}, {4, 6, 2}, {6, 8, -3}}, 0},
  };
  for (const Case& c : cases) {
    const Graph graph{c.vertices, c.records};
    std::mt19937_64 random(1);
    EXPECT_EQ(boruvkaTotal(toBuckets(rowsOf(graph), 1, random), pool(3)), c.expected) << c.label;
    expectMatchesKruskal(graph, c.label);
  }
}

using WeightDraw = std::function<std::int32_t(std::mt19937_64&)>;

// Two values only (ties everywhere), 1..1000, any int32 with the extremes
// often, and all negative.
const std::vector<std::pair<const char*, WeightDraw>>& weightDraws() {
  static const std::vector<std::pair<const char*, WeightDraw>> draws = {
      {"weights 0..1", [](std::mt19937_64& r) { return static_cast<std::int32_t>(r() % 2); }},
      {"weights 1..1000",
       [](std::mt19937_64& r) { return static_cast<std::int32_t>(1 + r() % 1000); }},
      {"any int32",
       [](std::mt19937_64& r) {
         switch (r() % 8) {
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

using Shape = std::function<Graph(std::uint32_t, std::mt19937_64&, const WeightDraw&)>;

std::uint32_t below(std::mt19937_64& random, std::uint32_t n) {
  return static_cast<std::uint32_t>(random() % n);
}

// Graph shapes over about `size` ids.
const std::vector<std::pair<const char*, Shape>>& shapes() {
  static const std::vector<std::pair<const char*, Shape>> all = {
      {"uniform",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         Graph g{size, {}};
         for (std::uint32_t i = 0; i < 4 * size; ++i) {
           g.records.push_back({below(r, size), below(r, size), weight(r)});
         }
         return g;
       }},
      // Every vertex prefers its successor: one round hooks the whole path
      // into one chain.
      {"path, weights falling",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         Graph g{size, {}};
         for (std::uint32_t v = 0; v + 1 < size; ++v) {
           g.records.push_back({v, v + 1, -static_cast<std::int32_t>(v)});
         }
         g.records.push_back({0, size - 1, weight(r)});
         return g;
       }},
      {"path, weights rising",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         Graph g{size, {}};
         for (std::uint32_t v = 0; v + 1 < size; ++v) {
           g.records.push_back({v + 1, v, static_cast<std::int32_t>(v)});
         }
         g.records.push_back({size - 1, 0, weight(r)});
         return g;
       }},
      // Centred on the last id, every pair is listed under its leaf and
      // every offer goes to the one centre.
      {"stars",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         Graph g{size, {}};
         for (std::uint32_t v = 1; v < size; ++v) g.records.push_back({0, v, weight(r)});
         for (std::uint32_t v = 1; v + 1 < size; ++v) {
           g.records.push_back({v, size - 1, weight(r)});
         }
         return g;
       }},
      // Small random trees and cycles on every third id, the others isolated.
      {"pieces among isolated ids",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         Graph g{3 * size, {}};
         for (std::uint32_t v = 1; v < size; ++v) {
           if (v % 6 != 0) g.records.push_back({3 * v, 3 * (v - 1 - below(r, v % 6)), weight(r)});
           if (v % 4 == 0) g.records.push_back({3 * v, 3 * (v - 3), weight(r)});
         }
         return g;
       }},
      {"dense",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         Graph g{size / 8 + 2, {}};
         for (std::uint32_t a = 0; a < g.vertices; ++a) {
           for (std::uint32_t b = a + 1; b < g.vertices; ++b) {
             g.records.push_back({b, a, weight(r)});
           }
         }
         return g;
       }},
  };
  return all;
}

TEST(BoruvkaForest, MatchesKruskalOnShapesAndWeights) {
  std::mt19937_64 random(2025);
  for (const std::uint32_t size : {3U, 40U, 1000U}) {
    for (const auto& [shapeName, shape] : shapes()) {
      for (const auto& [drawName, draw] : weightDraws()) {
        const Graph graph = shape(size, random, draw);
        expectMatchesKruskal(
            graph, std::string(shapeName) + ", " + drawName + ", size " + std::to_string(size));
      }
    }
  }
}

// Enough edges that every phase splits into many blocks and the workers'
// offers to one component's word race, with ties that only the order of the
// words resolves.
TEST(BoruvkaForest, LargeRandomGraphs) {
  std::mt19937_64 random(7);
  constexpr std::uint32_t kVertices = 50000;
  for (const std::size_t draw : {0, 2}) {  // ties everywhere, and any int32
    const auto& [drawName, weight] = weightDraws()[draw];
    Graph graph{kVertices, {}};
    for (std::uint32_t i = 0; i < 200000; ++i) {
      graph.records.push_back({below(random, kVertices), below(random, kVertices), weight(random)});
    }
    expectMatchesKruskal(graph, std::string("200k records, ") + drawName, {64, 4096},
                         {0, kBoruvkaDenseFinish});
  }
}

// Paths whose weights fall along them, over ids in a random order: each
// path hooks into one chain in the first round, and the workers walk and
// shorten the same chains at once while numbering the roots. Heavier pairs
// join the paths in a row.
TEST(BoruvkaForest, LongChainsOfHooks) {
  constexpr std::uint32_t kPaths = 64;
  constexpr std::uint32_t kLength = 2000;
  std::mt19937_64 random(5);
  std::vector<std::uint32_t> ids(std::size_t{kPaths} * kLength);
  for (std::uint32_t v = 0; v < ids.size(); ++v) ids[v] = v;
  std::shuffle(ids.begin(), ids.end(), random);
  Graph graph{kPaths * kLength, {}};
  std::int64_t expected = 0;
  for (std::uint32_t v = 0; v + 1 < ids.size(); ++v) {
    const bool joins = (v + 1) % kLength == 0;  // the last of a path, and the next one's first
    const auto step = static_cast<std::int32_t>(v);
    const std::int32_t weight = joins ? 1000000 + step : -step;
    graph.records.push_back({ids[v], ids[v + 1], weight});
    expected += weight;
  }
  const std::vector<std::vector<EdgeBuckets::Entry>> rows = rowsOf(graph);
  for (const unsigned workers : {2U, 3U, 8U}) {
    for (int run = 0; run < 6; ++run) {
      EXPECT_EQ(boruvkaTotal(toBuckets(rows, 256, random), pool(workers), 0), expected)
          << workers << " workers";
    }
  }
}

}  // namespace
}  // namespace mstweight
