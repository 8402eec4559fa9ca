#pragma once

// The graphs both spanning-forest kernels are checked on, over vertex ids:
// small cases with totals worked out by hand, shapes drawn at any size with
// any weight draw, and a few large graphs, each with the total it must have
// (from the slow reference where not from the construction).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reference_msf.hpp"

namespace mstweight::testing {

struct IdRecord {
  std::uint32_t a;
  std::uint32_t b;
  std::int32_t weight;
};

// Records over ids below `vertices`, as read: pairs may repeat (the last
// weight counts), stand either way round, be self-loops or weigh 2147483647.
struct IdGraph {
  std::uint32_t vertices = 0;
  std::vector<IdRecord> records;

  void add(std::uint32_t a, std::uint32_t b, std::int32_t weight) {
    records.push_back({a, b, weight});
  }
};

// The same graph as named records for the references, every id appearing (an
// isolated one by a self-loop, which never counts).
inline std::vector<NamedEdge> named(const IdGraph& graph) {
  const auto name = [](std::uint32_t v) { return std::string("v").append(std::to_string(v)); };
  std::vector<NamedEdge> records;
  for (std::uint32_t v = 0; v < graph.vertices; ++v) records.push_back({name(v), name(v), 0});
  for (const IdRecord& r : graph.records) records.push_back({name(r.a), name(r.b), r.weight});
  return records;
}

inline std::int64_t referenceTotal(const IdGraph& graph) { return kruskal(named(graph)); }

struct LabelledGraph {
  std::string label;
  IdGraph graph;
  std::int64_t expected;
};

inline constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Small graphs with their totals worked out by hand.
inline const std::vector<LabelledGraph>& smallCases() {
  constexpr std::int32_t kMax = kInt32Max;
  constexpr std::int32_t kMin = kInt32Min;
  static const std::vector<LabelledGraph> cases = {
      {"no vertices", {0, {}}, 0},
      {"a single vertex", {1, {}}, 0},
      {"isolated vertices", {5, {}}, 0},
      {"one edge", {2, {{0, 1, -7}}}, -7},
      {"the extremes", {3, {{0, 1, kMin}, {1, 2, kMax - 1}}}, std::int64_t{kMin} + kMax - 1},
      {"beyond 32 bits",
       {4, {{0, 1, kMax - 1}, {1, 2, kMax - 1}, {3, 2, kMax - 1}}},
       3 * std::int64_t{kMax - 1}},
      {"below 32 bits",
       {4, {{0, 1, kMin}, {2, 1, kMin}, {2, 3, kMin}, {0, 3, kMin}}},
       3 * std::int64_t{kMin}},
      {"equal weights everywhere", {4, {{0, 1, 3}, {0, 2, 3}, {0, 3, 3}, {1, 2, 3}, {2, 3, 3}}}, 9},
      {"a triangle that could close", {3, {{0, 1, 5}, {1, 2, 5}, {2, 0, 5}}}, 10},
      {"the no-edge weight never joins", {3, {{0, 1, kMax}, {1, 2, 1}}}, 1},
      {"many trees", {6, {{0, 1, 1}, {2, 3, 2}, {4, 5, 3}}}, 6},
      {"trees among isolated ids", {9, {{1, 2, 1}, {4, 6, 2}, {6, 8, -3}}}, 0},
  };
  return cases;
}

using WeightDraw = std::function<std::int32_t(std::mt19937_64&)>;

inline std::uint32_t below(std::mt19937_64& random, std::uint32_t n) {
  return static_cast<std::uint32_t>(random() % n);
}

inline WeightDraw weightsFrom(std::int32_t low, std::int32_t high) {
  const auto values = static_cast<std::uint64_t>(std::int64_t{high} - low + 1);
  return [low, values](std::mt19937_64& r) {
    return static_cast<std::int32_t>(low + static_cast<std::int64_t>(r() % values));
  };
}

// Any int32, with the lowest, the highest that joins and the no-edge weight
// each drawn once in `oneIn`.
inline WeightDraw anyInt32(unsigned oneIn) {
  return [oneIn](std::mt19937_64& r) {
    switch (r() % oneIn) {
      case 0:
        return kInt32Min;
      case 1:
        return kInt32Max - 1;
      case 2:
        return kInt32Max;
      default:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(r()));
    }
  };
}

inline const std::vector<std::pair<const char*, WeightDraw>>& weightDraws() {
  static const std::vector<std::pair<const char*, WeightDraw>> draws = {
      {"weights 0..1", weightsFrom(0, 1)},        // ties everywhere
      {"weights 0..2", weightsFrom(0, 2)},        // one frontier bucket a key
      {"weights 1..1000", weightsFrom(1, 1000)},  // as in the benchmarks
      {"any int32, extremes 3 in 8", anyInt32(8)},
      // Fewer 2147483647s, which thin the graph out.
      {"any int32, extremes 3 in 16", anyInt32(16)},
      {"negative", weightsFrom(-99999, 0)},
  };
  return draws;
}

// A graph over about `size` ids (at least 3).
using Shape = std::function<IdGraph(std::uint32_t, std::mt19937_64&, const WeightDraw&)>;

inline IdGraph uniformGraph(std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
  IdGraph g{size, {}};
  for (std::uint32_t i = 0; i < 4 * size; ++i) g.add(below(r, size), below(r, size), weight(r));
  return g;
}

inline IdGraph gridGraph(std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
  std::uint32_t side = 1;
  while (side * side < size) ++side;
  IdGraph g{side * side, {}};
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint32_t v = y * side + x;
      if (x + 1 < side) g.add(v, v + 1, weight(r));
      if (y + 1 < side) g.add(v, v + side, weight(r));
    }
  }
  return g;
}

// Each pair of a sparse random graph given up to three times, either way
// round, the last record sometimes 2147483647: it hides the earlier ones.
inline IdGraph restatedPairs(std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
  IdGraph g{size, {}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t i = 0; i < 2 * size; ++i) pairs.emplace_back(below(r, size), below(r, size));
  for (std::uint32_t round = 0; round < 3; ++round) {
    for (const auto& [a, b] : pairs) {
      if (below(r, 3) == 0) continue;
      const std::int32_t w = round == 2 && below(r, 4) == 0 ? kInt32Max : weight(r);
      if (below(r, 2) == 0) {
        g.add(a, b, w);
      } else {
        g.add(b, a, w);
      }
    }
  }
  return g;
}

inline const std::vector<std::pair<const char*, Shape>>& graphShapes() {
  static const std::vector<std::pair<const char*, Shape>> all = {
      {"uniform", uniformGraph},
      {"a vertex of huge degree",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g{size, {}};
         for (std::uint32_t v = 1; v < size; ++v) g.add(0, v, weight(r));
         for (std::uint32_t i = 0; i < size / 4; ++i) {
           g.add(below(r, size), below(r, size), weight(r));
         }
         return g;
       }},
      {"a forest of many small trees",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g{size, {}};
         for (std::uint32_t v = 1; v < size; ++v) {
           if (v % 5 != 0) g.add(v, v - 1 - below(r, v % 5), weight(r));
         }
         return g;
       }},
      // Small random trees and cycles on every third id, the others isolated.
      {"pieces among isolated ids",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g{3 * size, {}};
         for (std::uint32_t v = 1; v < size; ++v) {
           if (v % 6 != 0) g.add(3 * v, 3 * (v - 1 - below(r, v % 6)), weight(r));
           if (v % 4 == 0) g.add(3 * v, 3 * (v - 3), weight(r));
         }
         return g;
       }},
      // Every vertex prefers its successor: one Borůvka round hooks the whole
      // path into one chain.
      {"path, weights falling",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g{size, {}};
         for (std::uint32_t v = 0; v + 1 < size; ++v) {
           g.add(v, v + 1, -static_cast<std::int32_t>(v));
         }
         g.add(0, size - 1, weight(r));
         return g;
       }},
      {"path, weights rising",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g{size, {}};
         for (std::uint32_t v = 0; v + 1 < size; ++v) g.add(v + 1, v, static_cast<std::int32_t>(v));
         g.add(size - 1, 0, weight(r));
         return g;
       }},
      // Centred on the last id, every pair is listed under its leaf and
      // every offer goes to the one centre.
      {"stars",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g{size, {}};
         for (std::uint32_t v = 1; v < size; ++v) g.add(0, v, weight(r));
         for (std::uint32_t v = 1; v + 1 < size; ++v) g.add(v, size - 1, weight(r));
         return g;
       }},
      {"grid", gridGraph},
      {"dense",
       [](std::uint32_t size, std::mt19937_64& r, const WeightDraw& weight) {
         IdGraph g{size / 8 + 2, {}};
         for (std::uint32_t a = 0; a < g.vertices; ++a) {
           for (std::uint32_t b = a + 1; b < g.vertices; ++b) g.add(b, a, weight(r));
         }
         return g;
       }},
      {"pairs restated", restatedPairs},
  };
  return all;
}

// Calls check(graph) on every shape with every weight draw at each size, all
// drawn from one generator seeded with `seed`.
template <class Check>
void forEachShapeGraph(std::initializer_list<std::uint32_t> sizes, std::uint64_t seed,
                       const Check& check) {
  std::mt19937_64 random(seed);
  for (const std::uint32_t size : sizes) {
    for (const auto& [shapeName, shape] : graphShapes()) {
      for (const auto& [drawName, draw] : weightDraws()) {
        IdGraph graph = shape(size, random, draw);
        const std::int64_t expected = referenceTotal(graph);
        check(LabelledGraph{
            std::string(shapeName) + ", " + drawName + ", size " + std::to_string(size),
            std::move(graph), expected});
      }
    }
  }
}

// Prim takes a path of very light edges in order, and each vertex on it
// offers the last vertex a lighter edge than the one before: that vertex is
// queued again on every step, thousands of entries for one vertex.
inline IdGraph oneVertexImprovedOnEveryStep() {
  constexpr std::uint32_t kPath = 20000;
  IdGraph graph{kPath + 1, {}};
  for (std::uint32_t v = 0; v + 1 < kPath; ++v) {
    graph.add(v, v + 1, -1000000 + static_cast<std::int32_t>(v));
  }
  for (std::uint32_t v = 0; v < kPath; ++v) graph.add(v, kPath, -static_cast<std::int32_t>(v));
  return graph;
}

// Paths whose weights fall along them, over ids in a random order: each
// path hooks into one Borůvka chain in the first round, and the workers walk
// and shorten the same chains at once while numbering the roots. Heavier
// pairs join the paths in a row. The total follows from the construction.
inline LabelledGraph longChainsOfHooks(std::mt19937_64& random) {
  constexpr std::uint32_t kPaths = 64;
  constexpr std::uint32_t kLength = 2000;
  std::vector<std::uint32_t> ids(std::size_t{kPaths} * kLength);
  for (std::uint32_t v = 0; v < ids.size(); ++v) ids[v] = v;
  std::shuffle(ids.begin(), ids.end(), random);
  LabelledGraph chains{"long chains of hooks", {kPaths * kLength, {}}, 0};
  for (std::uint32_t v = 0; v + 1 < ids.size(); ++v) {
    const bool joins = (v + 1) % kLength == 0;  // the last of a path, and the next one's first
    const auto step = static_cast<std::int32_t>(v);
    const std::int32_t weight = joins ? 1000000 + step : -step;
    chains.graph.add(ids[v], ids[v + 1], weight);
    chains.expected += weight;
  }
  return chains;
}

// Enough records that every phase of a kernel splits into many blocks
// (Borůvka's workers' offers to one component's word race, with ties that
// only the order of the words resolves), with ties everywhere and with any
// int32; the path above; and the chains, with the total of their
// construction (the reference takes a second on them). Built on each call:
// they are large.
inline std::vector<LabelledGraph> largeGraphs() {
  std::vector<LabelledGraph> graphs;
  std::mt19937_64 random(7);
  constexpr std::uint32_t kVertices = 50000;
  for (const auto& [drawName, weight] :
       {std::pair{"ties everywhere", weightsFrom(0, 1)}, std::pair{"any int32", anyInt32(8)}}) {
    IdGraph graph{kVertices, {}};
    for (std::uint32_t i = 0; i < 200000; ++i) {
      graph.add(below(random, kVertices), below(random, kVertices), weight(random));
    }
    const std::int64_t expected = referenceTotal(graph);
    graphs.push_back({std::string("200k records, ") + drawName, std::move(graph), expected});
  }
  IdGraph path = oneVertexImprovedOnEveryStep();
  const std::int64_t pathTotal = referenceTotal(path);
  graphs.push_back({"one vertex improved on every step", std::move(path), pathTotal});
  graphs.push_back(longChainsOfHooks(random));
  return graphs;
}

}  // namespace mstweight::testing
