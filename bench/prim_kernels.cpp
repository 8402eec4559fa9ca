// Prim's phase alone, the lazy bucket frontier against the indexed heap, on
// an adjacency built in memory: rounds interleave the two, and the medians
// and the median of the per-round ratios are printed. Ids are given in order
// of first appearance, as interning gives them.
//
//   prim_kernels SHAPE VERTICES RECORDS WEIGHTS [ROUNDS]
//   SHAPE: uniform (the generator's model: a random tree, then random pairs),
//          rmat (a=0.57 b=c=0.19), grid (side x side, numbered row by row;
//          RECORDS ignored), bipartite (two halves, pairs across)
//   WEIGHTS: 0 for 1..1000, 1 for any int32 but 2147483647
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "graph/forest/prim_forest.hpp"
#include "graph/pairs/adjacency.hpp"
#include "graph/records/edge.hpp"

namespace {

using namespace mstweight;

// The fixed seed makes equal arguments give equal edges. Self-loops and repeated pairs can come
// out, and a shape that matches no branch gives an empty list.
std::vector<Edge> generate(const std::string& shape, std::uint32_t vertices, std::uint64_t records,
                           int weights) {
  std::mt19937_64 random(12345);
  const auto weight = [&]() {
    if (weights == 0) return static_cast<std::int32_t>(1 + random() % 1000);
    const auto w = static_cast<std::int32_t>(static_cast<std::uint32_t>(random()));
    // A draw of 2147483647 becomes 2147483646, so the excluded value never gets in.
    return w == std::numeric_limits<std::int32_t>::max() ? w - 1 : w;
  };
  std::vector<Edge> edges;
  const auto below = [&](std::uint64_t n) { return static_cast<std::uint32_t>(random() % n); };
  if (shape == "uniform") {
    for (std::uint64_t i = 0; i < records; ++i) {
      // The first vertices - 1 records each tie vertex i + 1 to an earlier one: i = 0 gives 1-0, i
      // = 1 ties 2 to 0 or 1. With at least that many records the graph is connected.
      const bool tree = i + 1 < vertices;
      const std::uint32_t a = tree ? static_cast<std::uint32_t>(i + 1) : below(vertices);
      const std::uint32_t b = tree ? below(i + 1) : below(vertices);
      edges.push_back({a, b, weight()});
    }
  } else if (shape == "rmat") {
    // Enough bits to number every vertex: 1000 vertices need 10, which reach ids up to 1023.
    int bits = 0;
    while ((std::uint64_t{1} << bits) < vertices) ++bits;
    for (std::uint64_t i = 0; i < records; ++i) {
      std::uint32_t a = 0;
      std::uint32_t b = 0;
      for (int k = 0; k < bits; ++k) {
        const std::uint64_t p = random() % 100;
        // Cumulative bounds for shares of 57, 19, 19 and 5 percent. The quadrant's high bit
        // extends a and its low bit b, so p = 80 picks quadrant 2 and appends 1 to a, 0 to b.
        const std::uint32_t quadrant = p < 57 ? 0 : p < 76 ? 1 : p < 95 ? 2 : 3;
        a = a * 2 + (quadrant >> 1);
        b = b * 2 + (quadrant & 1);
      }
      // Folds ids past the end back into range: with 1000 vertices, 1023 becomes 23.
      edges.push_back({a % vertices, b % vertices, weight()});
    }
  } else if (shape == "grid") {
    // Rounds down, so 10 vertices give a 3 x 3 grid of 9.
    const auto side = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(vertices)));
    for (std::uint32_t y = 0; y < side; ++y) {
      for (std::uint32_t x = 0; x < side; ++x) {
        const std::uint32_t v = y * side + x;
        // Linking only to the right and down yields each grid edge once; the bound keeps a row's
        // last vertex from joining the next row's first.
        if (x + 1 < side) edges.push_back({v, v + 1, weight()});
        if (y + 1 < side) edges.push_back({v, v + side, weight()});
      }
    }
  } else if (shape == "bipartite") {
    for (std::uint64_t i = 0; i < records; ++i) {
      // Halving rounds down: 7 vertices give 0..2 on one side and 3..5 on the other, and vertex 6
      // is never drawn.
      edges.push_back({below(vertices / 2), vertices / 2 + below(vertices / 2), weight()});
    }
  }
  return edges;
}

// Renames to first-appearance ids, drops self-loops, smaller id first.
std::uint32_t renumber(std::vector<Edge>& edges, std::uint32_t vertices) {
  std::vector<std::uint32_t> id(vertices, std::numeric_limits<std::uint32_t>::max());
  std::uint32_t next = 0;
  std::size_t kept = 0;
  for (const Edge& e : edges) {
    for (const std::uint32_t v : {e.first, e.second}) {
      // Runs before the self-loop test, so a vertex seen only in self-loops still gets an id and
      // counts in the result. Vertices in no record get none.
      if (id[v] == std::numeric_limits<std::uint32_t>::max()) id[v] = next++;
    }
    const std::uint32_t a = id[e.first];
    const std::uint32_t b = id[e.second];
    // Compacts in place: kept never passes the record being read, so no unread record is
    // overwritten.
    if (a != b) edges[kept++] = a < b ? Edge{a, b, e.weight} : Edge{b, a, e.weight};
  }
  edges.resize(kept);
  return next;
}

// Takes a copy, so sorting leaves the caller's round order alone. Needs at least one value; an
// even count gives the upper middle one, index 2 of 4.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s SHAPE VERTICES RECORDS WEIGHTS [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string shape = argv[1];
  const auto requested = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const std::uint64_t requestedRecords = std::strtoull(argv[3], nullptr, 10);
  const int weights = std::atoi(argv[4]);
  const int rounds = argc > 5 ? std::atoi(argv[5]) : 5;
  std::vector<Edge> edges = generate(shape, requested, requestedRecords, weights);
  const std::uint32_t vertices = renumber(edges, requested);
  // Counted after self-loops are gone but with repeated pairs still in, so the per-record times
  // divide by this and not by the number requested.
  const std::size_t records = edges.size();
  const Adjacency adjacency = buildAdjacency(edges.data(), edges.size(), vertices);
  std::vector<Edge>().swap(edges);

  const auto timed = [&](PrimKernel kernel, std::int64_t& total) {
    // Only the kernel differs between the two runs; the other limits keep their defaults.
    FrontierLimits limits;
    limits.kernel = kernel;
    const auto start = std::chrono::steady_clock::now();
    total = primTotal(adjacency, vertices, limits);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> heap;
  std::vector<double> lazy;
  std::vector<double> ratios;
  std::int64_t heapTotal = 0;
  std::int64_t lazyTotal = 0;
  for (int round = 0; round < rounds; ++round) {
    // Alternate which goes first, so neither always meets a warm cache.
    if (round % 2 == 0) {
      heap.push_back(timed(PrimKernel::indexedHeap, heapTotal));
      lazy.push_back(timed(PrimKernel::lazyFrontier, lazyTotal));
    } else {
      lazy.push_back(timed(PrimKernel::lazyFrontier, lazyTotal));
      heap.push_back(timed(PrimKernel::indexedHeap, heapTotal));
    }
    // Dividing within a round lets a slow spell of the machine weigh on both sides; below 1 the
    // lazy frontier was faster.
    ratios.push_back(lazy.back() / heap.back());
    // Minimum spanning forests of one graph all have the same total, even when ties let the
    // kernels pick different edges, so a difference means a wrong result and stops the run.
    if (heapTotal != lazyTotal) {
      std::printf("MISMATCH: indexed heap %lld, lazy frontier %lld\n",
                  static_cast<long long>(heapTotal), static_cast<long long>(lazyTotal));
      return 1;
    }
  }
  const double perRecord = 1e9 / static_cast<double>(records);
  std::printf(
      "%s, %u vertices, %zu records, weights %s: indexed heap %.1f ns/record, lazy frontier "
      "%.1f ns/record, lazy/heap %.3f (median of %d rounds), total %lld\n",
      shape.c_str(), vertices, records, weights == 0 ? "1..1000" : "int32",
      median(heap) * perRecord, median(lazy) * perRecord, median(ratios), rounds,
      static_cast<long long>(lazyTotal));
  return 0;
}
