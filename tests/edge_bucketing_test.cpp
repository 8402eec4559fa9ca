// The parallel pairs build against a slow reference: for runs of records
// taken from several arrays in any order, every bucket must hold exactly the
// distinct pairs of the runs, each under its larger id with its last weight,
// in the order of the pairs' last records, whatever the bucket width and the
// number of workers; records outside the runs count for nothing.
#include "graph/pairs/edge_bucketing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/records/edge.hpp"
#include "graph/records/packed_edges.hpp"
#include "memory/pod_array.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {
namespace {

struct Span {
  std::size_t owner;
  std::size_t begin;
  std::size_t count;
};

struct Case {
  std::string label;
  std::uint32_t vertices;
  std::vector<std::vector<Edge>> arrays;  // each with its smaller id first
  std::vector<Span> runs;                 // in input order
};

// Per source: its pairs' entries in the order of their last records.
std::vector<std::vector<PairEntry>> referenceRows(const Case& c) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::size_t, std::int32_t>> last;
  std::size_t position = 0;
  for (const Span& run : c.runs) {
    for (std::size_t i = run.begin; i < run.begin + run.count; ++i, ++position) {
      const Edge& edge = c.arrays[run.owner][i];
      last[{edge.first, edge.second}] = {position, edge.weight};
    }
  }
  std::vector<std::vector<std::pair<std::size_t, PairEntry>>> ordered(c.vertices);
  for (const auto& [pair, at] : last) {
    if (at.second != kNoEdgeWeight)
      ordered[pair.second].push_back({at.first, {pair.first, at.second}});
  }
  std::vector<std::vector<PairEntry>> rows(c.vertices);
  for (std::uint32_t v = 0; v < c.vertices; ++v) {
    std::sort(ordered[v].begin(), ordered[v].end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, entry] : ordered[v]) rows[v].push_back(entry);
  }
  return rows;
}

std::vector<Edge> randomRecords(std::uint32_t vertices, std::size_t count,
                                std::mt19937_64& random) {
  std::vector<Edge> records;
  while (records.size() < count) {
    const auto a = static_cast<std::uint32_t>(random() % vertices);
    const auto b = static_cast<std::uint32_t>(random() % vertices);
    if (a == b) continue;
    // Few distinct weights, and now and then the no-edge weight, which must
    // hide the earlier records of its pair.
    const std::int32_t weight =
        random() % 16 == 0 ? kNoEdgeWeight : static_cast<std::int32_t>(random() % 7) - 3;
    records.push_back({std::min(a, b), std::max(a, b), weight});
  }
  return records;
}

// Packs each array in stretches cut at every end of a run over it, and
// gives each run as the blocks of its stretches.
std::vector<EdgeRun> packRuns(const Case& c, std::vector<PackedEdges>& arrays) {
  std::vector<std::map<std::size_t, std::size_t>> blockAt(c.arrays.size());  // record -> block
  for (std::size_t a = 0; a < c.arrays.size(); ++a) {
    std::vector<std::size_t> cuts{0, c.arrays[a].size()};
    for (const Span& run : c.runs) {
      if (run.owner == a) cuts.insert(cuts.end(), {run.begin, run.begin + run.count});
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      blockAt[a][cuts[k]] = arrays[a].blockCount();
      arrays[a].append(c.arrays[a].data() + cuts[k], cuts[k + 1] - cuts[k]);
    }
    blockAt[a][cuts.back()] = arrays[a].blockCount();
  }
  std::vector<EdgeRun> runs;
  for (const Span& run : c.runs) {
    const std::size_t first = blockAt[run.owner][run.begin];
    runs.push_back({&arrays[run.owner], first, blockAt[run.owner][run.begin + run.count] - first});
  }
  return runs;
}

std::vector<Case> cases() {
  std::mt19937_64 random(11);
  std::vector<Case> all;
  all.push_back({"no vertices", 0, {{}}, {}});
  all.push_back({"one array, one run", 50, {randomRecords(50, 400, random)}, {{0, 0, 400}}});
  all.push_back({"a hub: vertex 0 in every pair",
                 300,
                 {[&] {
                   std::vector<Edge> star;
                   for (std::uint32_t v = 1; v < 300; ++v) star.push_back({0, v, 5});
                   for (int v = 299; v >= 2; v -= 3)
                     star.push_back({0, static_cast<std::uint32_t>(v), -1});
                   return star;
                 }()},
                 {{0, 0, 299 + 100}}});
  // Three arrays whose runs interleave, stand in input order against their
  // positions, and leave records out between them.
  all.push_back({"interleaved runs over three arrays",
                 1000,
                 {randomRecords(1000, 3000, random), randomRecords(1000, 2000, random),
                  randomRecords(1000, 500, random)},
                 {{1, 1000, 1000}, {0, 0, 1200}, {2, 0, 500}, {0, 2000, 1000}, {1, 0, 900}}});
  // Arrays large enough to live on huge pages once packed (some 5 bytes a
  // record), so that memory given back too early would read as zeros and
  // show in the buckets.
  all.push_back({"mapped arrays, runs against their order",
                 200000,
                 {randomRecords(200000, 1000000, random), randomRecords(200000, 900000, random)},
                 {{0, 500000, 500000}, {1, 0, 400000}, {0, 0, 500000}, {1, 400000, 500000}}});
  // Buckets that keep their entries where the scatter wrote them, then
  // buckets whose pairs are said four times over (a worker then sorts into
  // arrays of their own), then buckets that keep all again.
  all.push_back({"pairs said once, then four times, then once",
                 1000,
                 {[] {
                   std::vector<Edge> records;
                   for (std::uint32_t v = 2; v < 1000; ++v) {
                     const int times = v >= 500 && v < 800 ? 4 : 1;
                     for (int t = 0; t < times; ++t) {
                       for (std::uint32_t u = v - 2; u < v; ++u) {
                         records.push_back({u, v, static_cast<std::int32_t>((u + v + t) % 9) - 4});
                       }
                     }
                   }
                   return records;
                 }()},
                 {{0, 0, 2 * (998 + 3 * 300)}}});
  // One bucket beyond what a worker's sorting space keeps (4 MiB of entries).
  all.push_back({"a bucket larger than the sorting space",
                 16000,
                 {randomRecords(16000, 600000, random)},
                 {{0, 0, 600000}}});
  return all;
}

TEST(EdgeBucketing, BucketsHoldTheDistinctPairsOfTheRunsInOrder) {
  for (const Case& c : cases()) {
    const std::vector<std::vector<PairEntry>> expected = referenceRows(c);
    for (const unsigned workers : {1U, 3U}) {
      for (const unsigned bits : {0U, 1U, 3U, 14U}) {
        const std::string label = c.label + ", " + std::to_string(workers) +
                                  " workers, bucket bits " + std::to_string(bits);
        ThreadPool pool(workers);
        std::vector<PackedEdges> arrays(c.arrays.size());
        const std::vector<EdgeRun> runs = packRuns(c, arrays);
        int scatteredCalls = 0;
        const EdgeBuckets buckets = bucketEdges(
            runs, c.vertices, pool, [&] { ++scatteredCalls; }, bits);
        EXPECT_EQ(scatteredCalls, 1) << label;
        EXPECT_EQ(buckets.vertexCount, c.vertices) << label;
        std::uint32_t next = 0;  // the buckets cover [0, vertices) in order
        for (const EdgeBuckets::Bucket& bucket : buckets.buckets) {
          ASSERT_EQ(bucket.firstVertex, next) << label;
          ASSERT_GE(bucket.offsets.size(), 2U) << label;
          const std::size_t width = bucket.offsets.size() - 1;
          ASSERT_EQ(bucket.offsets[width], bucket.entries.size()) << label;
          for (std::size_t row = 0; row < width; ++row) {
            const std::vector<PairEntry>& want = expected[bucket.firstVertex + row];
            const std::uint32_t begin = bucket.offsets[row];
            ASSERT_EQ(bucket.offsets[row + 1] - begin, want.size())
                << label << ", vertex " << bucket.firstVertex + row;
            for (std::size_t k = 0; k < want.size(); ++k) {
              EXPECT_EQ(bucket.entries[begin + k].neighbour, want[k].neighbour) << label;
              EXPECT_EQ(bucket.entries[begin + k].weight, want[k].weight) << label;
            }
          }
          next += static_cast<std::uint32_t>(width);
        }
        EXPECT_EQ(next, c.vertices) << label;
      }
    }
  }
}

}  // namespace
}  // namespace mstweight
