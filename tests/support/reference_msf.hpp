#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mstweight::testing {

struct NamedEdge {
  std::string name1;
  std::string name2;
  std::int32_t weight;
};

constexpr std::int32_t kNoEdge = std::numeric_limits<std::int32_t>::max();

// Slow, obviously correct references for the spanning weight.

// Prim's algorithm word for word as the tool defines it: ordered maps keyed
// by name, a scan of every unvisited vertex per step, no heap.
inline std::int64_t literalPrim(const std::vector<NamedEdge>& records) {
  std::map<std::string, std::map<std::string, std::int32_t>> adjacency;
  for (const NamedEdge& e : records) {
    adjacency[e.name1][e.name2] = e.weight;
    adjacency[e.name2][e.name1] = e.weight;
  }
  if (adjacency.empty()) return 0;
  std::map<std::string, std::int32_t> distances;
  std::set<std::string> unvisited;
  for (const auto& [name, neighbours] : adjacency) {
    distances[name] = kNoEdge;
    unvisited.insert(name);
  }
  distances[adjacency.begin()->first] = 0;
  while (!unvisited.empty()) {
    // The first unvisited name to start with: the empty name is a name too.
    std::string best = *unvisited.begin();
    for (const std::string& candidate : unvisited) {
      if (distances[candidate] < distances[best]) best = candidate;
    }
    unvisited.erase(best);
    for (const auto& [adjacent, weight] : adjacency[best]) {
      if (unvisited.count(adjacent) != 0 && weight < distances[adjacent]) {
        distances[adjacent] = weight;
      }
    }
  }
  std::int64_t total = 0;
  for (const auto& [name, key] : distances) {
    if (key != kNoEdge) total += key;
  }
  return total;
}

// Kruskal's algorithm over the pairs' last weights, self-loops and
// 2147483647-weight pairs left out, with a 64-bit sum.
inline std::int64_t kruskal(const std::vector<NamedEdge>& records) {
  std::map<std::pair<std::string, std::string>, std::int32_t> lastWeight;
  std::map<std::string, std::size_t> ids;
  for (const NamedEdge& e : records) {
    ids.emplace(e.name1, ids.size());
    ids.emplace(e.name2, ids.size());
    lastWeight[std::minmax(e.name1, e.name2)] = e.weight;
  }
  std::vector<std::tuple<std::int32_t, std::size_t, std::size_t>> edges;
  for (const auto& [pair, weight] : lastWeight) {
    if (pair.first != pair.second && weight != kNoEdge) {
      edges.emplace_back(weight, ids[pair.first], ids[pair.second]);
    }
  }
  std::sort(edges.begin(), edges.end());
  std::vector<std::size_t> parent(ids.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto root = [&parent](std::size_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  std::int64_t total = 0;
  for (const auto& [weight, u, v] : edges) {
    const std::size_t ru = root(u);
    const std::size_t rv = root(v);
    if (ru == rv) continue;
    parent[ru] = rv;
    total += weight;
  }
  return total;
}

}  // namespace mstweight::testing
