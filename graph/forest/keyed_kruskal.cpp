#include "graph/forest/keyed_kruskal.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <utility>

#include "graph/forest/weight_order.hpp"

namespace mstweight {

namespace {

// Least significant digit first, 11 bits a pass, a pass skipped where every
// key has the same digit: 272K edges over 20 bits of keys in 5.2 ms, where
// std::sort took 21.
void sortByKey(std::vector<KeyedEdge>& edges) {
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
  std::vector<KeyedEdge> other(edges.size());
  for (unsigned shift = 0; shift < 32; shift += kDigitBits) {
    std::array<std::size_t, kDigits> starts{};
    for (const KeyedEdge& e : edges) ++starts[(e.key >> shift) & (kDigits - 1)];
    if (starts[(edges.front().key >> shift) & (kDigits - 1)] == edges.size()) continue;
    std::size_t start = 0;
    for (std::size_t& s : starts) start += std::exchange(s, start);
    for (const KeyedEdge& e : edges) other[starts[(e.key >> shift) & (kDigits - 1)]++] = e;
    edges.swap(other);
  }
}

std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

}  // namespace

KeyedForest keyedKruskal(std::vector<KeyedEdge>& edges, std::uint32_t count, std::uint32_t* tree) {
  KeyedForest forest;
  if (!edges.empty()) sortByKey(edges);
  std::vector<std::uint32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0U);
  for (const KeyedEdge& e : edges) {
    const std::uint32_t a = findRoot(parent, e.a);
    const std::uint32_t b = findRoot(parent, e.b);
    if (a == b) continue;
    parent[std::max(a, b)] = std::min(a, b);
    forest.weight += weightOfKey(e.key);
  }
  // A root is the smallest component of its tree, so it is met before the
  // rest of the tree and numbered first.
  for (std::uint32_t c = 0; c < count; ++c) {
    const std::uint32_t root = findRoot(parent, c);
    tree[c] = root == c ? forest.trees++ : tree[root];
  }
  return forest;
}

}  // namespace mstweight
