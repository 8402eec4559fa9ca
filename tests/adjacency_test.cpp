#include "graph/pairs/adjacency.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.hpp"
#include "graph/names/name_hash.hpp"
#include "graph/pairs/bucket_width.hpp"
#include "graph/pairs/keep_last.hpp"
#include "graph/pairs/radix_partition.hpp"
#include "memory/pod_array.hpp"
#include "support/reference_msf.hpp"

namespace mstweight {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

using Lists = std::vector<std::vector<std::pair<std::uint32_t, std::int32_t>>>;

// Obviously correct: each pair's last record, in both directions, each
// vertex's entries in the order of those records, no-edge weights left out.
Lists referenceLists(const std::vector<Edge>& records, std::uint32_t vertexCount) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> last;
  for (std::size_t i = 0; i < records.size(); ++i) {
    last[{records[i].first, records[i].second}] = i;
  }
  Lists lists(vertexCount);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Edge& e = records[i];
    if (last[{e.first, e.second}] != i || e.weight == kMax) continue;
    lists[e.first].emplace_back(e.second, e.weight);
    lists[e.second].emplace_back(e.first, e.weight);
  }
  return lists;
}

Lists listsOf(const Adjacency& adjacency, std::uint32_t vertexCount) {
  Lists lists(vertexCount);
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    EXPECT_LE(adjacency.neighboursBegin(v), adjacency.neighboursEnd(v));
    for (std::uint64_t i = adjacency.neighboursBegin(v); i < adjacency.neighboursEnd(v); ++i) {
      lists[v].emplace_back(adjacency.entries[i].neighbour, adjacency.entries[i].weight);
    }
  }
  if (vertexCount != 0) {
    EXPECT_EQ(adjacency.neighboursEnd(vertexCount - 1), adjacency.entries.size());
  }
  return lists;
}

PodArray<Edge> podCopy(const std::vector<Edge>& records) {
  PodArray<Edge> copy;
  for (const Edge& e : records) copy.push_back(e);
  return copy;
}

// Builds with both entry points and checks each against the reference.
void expectBuildMatches(const std::vector<Edge>& records, std::uint32_t vertexCount,
                        const AdjacencyShape& shape, const std::string& label) {
  const Lists expected = referenceLists(records, vertexCount);
  const Adjacency borrowed = buildAdjacency(records.data(), records.size(), vertexCount, shape);
  EXPECT_EQ(listsOf(borrowed, vertexCount), expected) << label << " (records borrowed)";
  PodArray<Edge> owned = podCopy(records);
  const Adjacency consumed = buildAdjacency(std::move(owned), vertexCount, shape);
  EXPECT_EQ(listsOf(consumed, vertexCount), expected) << label << " (records consumed)";
}

Edge ordered(std::uint32_t a, std::uint32_t b, std::int32_t weight) {
  return a < b ? Edge{a, b, weight} : Edge{b, a, weight};
}

struct GraphShape {
  const char* label;
  std::uint32_t vertices;
  std::size_t records;
  // Picks the records' ends: uniform, a hub, a few pairs, one pair.
  int kind;
};

std::vector<Edge> randomRecords(const GraphShape& shape, std::mt19937& random) {
  std::vector<Edge> records;
  const std::uint32_t n = shape.vertices;
  while (records.size() < shape.records) {
    std::uint32_t a = random() % n;
    std::uint32_t b = random() % n;
    if (shape.kind == 1 && random() % 4 != 0) a = n / 2;  // a hub of high degree
    if (shape.kind == 2) {                                // few pairs, repeated often
      a = random() % 4;
      b = n - 1 - random() % 3;
    }
    if (shape.kind == 3) {  // one pair only
      a = 0;
      b = n - 1;
    }
    if (a == b) continue;
    const int roll = static_cast<int>(random() % 20);
    const std::int32_t weight = roll == 0   ? kMax
                                : roll == 1 ? std::numeric_limits<std::int32_t>::min()
                                            : static_cast<std::int32_t>(random() % 100) - 20;
    records.push_back(ordered(a, b, weight));
  }
  return records;
}

// Every boundary of the build crossed on small graphs: buckets of 2 to 65536
// vertices (most graphs here have empty buckets, and ids on both sides of
// each bucket boundary), generations of 1 record up to all of them, lists
// both shorter and longer than the scanned length, 32- and 64-bit offsets,
// and the direct sort for small graphs.
TEST(Adjacency, MatchesTheReferenceAcrossShapes) {
  const std::vector<GraphShape> graphs = {
      {"uniform", 300, 2000, 0},   {"sparse", 1000, 300, 0},   {"dense", 20, 3000, 0},
      {"hub", 500, 3000, 1},       {"few pairs", 70, 2500, 2}, {"one pair", 40, 500, 3},
      {"two vertices", 2, 100, 0},
  };
  const std::vector<AdjacencyShape> shapes = {
      // bucket bits, records a generation, wide offsets, most vertices sorted directly
      {1, 1, false, 0},  {2, 3, true, 0},  {3, 64, false, 0}, {5, 1000, true, 0}, {14, 0, false, 0},
      {16, 7, false, 0}, {0, 0, false, 0}, {14, 0, false},    {14, 0, true},
  };
  std::mt19937 random(11);
  for (const GraphShape& graph : graphs) {
    const std::vector<Edge> records = randomRecords(graph, random);
    for (const AdjacencyShape& shape : shapes) {
      expectBuildMatches(
          records, graph.vertices, shape,
          std::string(graph.label) + ", bucket bits " + std::to_string(shape.bucketBits));
    }
  }
}

TEST(Adjacency, BucketWidthFollowsTheVertexCount) {
  const std::vector<std::pair<std::uint32_t, unsigned>> cases = {
      {0, 14},        {1000, 14},       {512U << 14, 14}, {(512U << 14) + 1, 15},
      {10000000, 15}, {512U << 15, 15}, {1U << 25, 16},   {0xFFFFFFFFU, 16},
  };
  for (const auto& [vertices, bits] : cases) {
    EXPECT_EQ(oneCpuBucketBits(vertices), bits) << vertices;
  }
}

TEST(Adjacency, ParallelBucketsNarrowUntilEachWorkerHasEight) {
  struct Case {
    std::uint32_t vertices;
    unsigned workers;
    unsigned bits;
  };
  const std::vector<Case> cases = {
      {0, 4, 6},
      {1000, 1, 6},
      {8U << 14, 1, 14},
      {(8U << 14) - 1, 1, 13},
      {120U << 14, 15, 14},
      {119U << 14, 15, 13},
      {10000000, 15, 14},
      {0xFFFFFFFFU, 64, 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parallelBucketBits(c.vertices, c.workers), c.bits)
        << c.vertices << " vertices, " << c.workers << " workers";
  }
}

TEST(Adjacency, EmptyGraphs) {
  for (const std::uint32_t vertices : {0U, 1U, 5U, 40000U}) {
    expectBuildMatches({}, vertices, {}, "no records over " + std::to_string(vertices));
    expectBuildMatches({}, vertices, {2, 1, true, 0}, "no records, small shape");
  }
}

// Ids at the top of a bucket and of the whole id range the test can afford:
// the last vertex of the default bucket and the first of the next, and the
// top of a 2^16-vertex bucket.
TEST(Adjacency, IdsAtBucketEdges) {
  const std::uint32_t n = (1U << 16) + 2;
  std::vector<Edge> records = {
      ordered(16383, 16384, 1),    ordered(0, 16383, 2),     ordered(16384, n - 1, 3),
      ordered(65535, 65536, 4),    ordered(0, n - 1, 5),     ordered(16383, 16384, 6),
      ordered(65535, n - 1, kMax), ordered(65535, n - 1, 7), ordered(1, 2, kMax),
  };
  for (const AdjacencyShape& shape :
       {AdjacencyShape{}, AdjacencyShape{14, 0, false, 0}, AdjacencyShape{16, 2, true, 0},
        AdjacencyShape{1, 1, false, 0}}) {
    expectBuildMatches(records, n, shape, "bucket edges, bits " + std::to_string(shape.bucketBits));
  }
}

// A long list (past the scan) with repeats far apart, each pair's last record
// of the no-edge weight for some, checked against the same list scanned; a
// long list of near neighbours only is checked through a bit a neighbour, one
// with a far neighbour through the hash set.
TEST(KeepLast, LongAndShortListsAgree) {
  std::mt19937 random(5);
  for (const bool farNeighbours : {true, false})
    for (const std::size_t length : {0, 1, 2, 31, 32, 33, 100, 5000}) {
      std::vector<Adjacency::Entry> entries(length);
      for (Adjacency::Entry& e : entries) {
        e.neighbour = static_cast<std::uint32_t>(random() % (length / 3 + 2));
        if (farNeighbours && random() % 50 == 0) {
          e.neighbour = std::numeric_limits<std::uint32_t>::max() - 1;
        }
        e.weight = random() % 7 == 0 ? kMax : static_cast<std::int32_t>(random() % 9);
      }
      // Expected: the last of each neighbour, in order, no-edge weights out.
      std::vector<std::pair<std::uint32_t, std::int32_t>> expected;
      std::map<std::uint32_t, std::size_t> last;
      for (std::size_t i = 0; i < length; ++i) last[entries[i].neighbour] = i;
      for (std::size_t i = 0; i < length; ++i) {
        if (last[entries[i].neighbour] == i && entries[i].weight != kMax) {
          expected.emplace_back(entries[i].neighbour, entries[i].weight);
        }
      }
      // Packed behind a gap of 3 entries, as the build does after a shorter
      // reduced list.
      std::vector<Adjacency::Entry> buffer(3 + length);
      std::copy(entries.begin(), entries.end(), buffer.begin() + 3);
      KeepLast keepLast;
      const std::uint64_t end = keepLast.pack(buffer.data(), 3, 3 + length, 0);
      std::vector<std::pair<std::uint32_t, std::int32_t>> got;
      for (std::uint64_t i = 0; i < end; ++i)
        got.emplace_back(buffer[i].neighbour, buffer[i].weight);
      EXPECT_EQ(got, expected) << "length " << length << (farNeighbours ? ", far" : ", near");
    }
}

// The whole computation with the default build, on graphs of too many
// vertices for the direct sort (uniform, and with a hub), with repeated pairs
// and no-edge weights: both ways of asking agree with Kruskal's algorithm on
// the last records.
TEST(Adjacency, SpanningWeightMatchesKruskalOverSeveralBuckets) {
  std::mt19937 random(23);
  for (const int kind : {0, 1}) {
    const GraphShape shape{"", 1500000, 600000, kind};
    std::vector<testing::NamedEdge> named;
    Graph graph(NameHashSeed{1, 2});
    for (const Edge& e : randomRecords(shape, random)) {
      // Either order of the names, as the file may give.
      testing::NamedEdge edge{"n" + std::to_string(e.first), "n" + std::to_string(e.second),
                              e.weight};
      if (random() % 2 == 0) std::swap(edge.name1, edge.name2);
      graph.addEdge(edge.name1, edge.name2, edge.weight);
      named.push_back(std::move(edge));
    }
    ASSERT_GT(graph.vertexCount(), AdjacencyShape{}.directMaxVertices) << "kind " << kind;
    const std::int64_t expected = testing::kruskal(named);
    EXPECT_EQ(graph.minimumSpanningWeight(), expected) << "kind " << kind;
    EXPECT_EQ(std::move(graph).minimumSpanningWeight(), expected) << "kind " << kind;
  }
}

// Consumed records give their memory back, and what is read afterwards, from
// later values, is intact.
TEST(PodArrayDiscard, GivesBackWholeUnitsOnlyInsideTheRange) {
  PodArray<Edge> array;
  const std::size_t count = 5 * hugepages::kPage / sizeof(Edge);
  for (std::size_t i = 0; i < count; ++i) {
    array.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1), 3});
  }
  std::size_t released = 0;
  std::size_t last = 0;
  for (const std::size_t upTo : {std::size_t{10}, count / 3, count / 3 + 1, count / 2, count - 5}) {
    released = array.discard(released, upTo);
    EXPECT_LE(released, upTo);
    for (std::size_t i = upTo; i < count; i += 997) {
      ASSERT_EQ(array[i].first, i) << "value " << i << " after discarding below " << upTo;
    }
    last = upTo;
  }
  EXPECT_GT(released, 0U) << "nothing went back from " << last << " consumed values";
  for (std::size_t i = last; i < count; ++i) ASSERT_EQ(array[i].second, i + 1);
}

}  // namespace
}  // namespace mstweight
