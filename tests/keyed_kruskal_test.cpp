#include "graph/forest/keyed_kruskal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "graph/forest/weight_order.hpp"

namespace mstweight {
namespace {

// The plain way: sort by key, then join with a union-find that only links.
struct Reference {
  std::int64_t weight = 0;
  std::vector<std::uint32_t> root;
};

Reference reference(std::vector<KeyedEdge> edges, std::uint32_t count) {
  std::stable_sort(edges.begin(), edges.end(),
                   [](const KeyedEdge& x, const KeyedEdge& y) { return x.key < y.key; });
  Reference r;
  r.root.resize(count);
  std::iota(r.root.begin(), r.root.end(), 0U);
  const auto find = [&r](std::uint32_t x) {
    while (r.root[x] != x) x = r.root[x];
    return x;
  };
  for (const KeyedEdge& e : edges) {
    const std::uint32_t a = find(e.a);
    const std::uint32_t b = find(e.b);
    if (a == b) continue;
    r.root[a] = b;
    r.weight += weightOfKey(e.key);
  }
  for (std::uint32_t c = 0; c < count; ++c) r.root[c] = find(c);
  return r;
}

// Keys over all 32 bits, over the low 11 only (the passes above skipped),
// and all alike; few edges for many components and many for few.
TEST(KeyedKruskal, MatchesThePlainWay) {
  struct Case {
    std::uint32_t count;
    std::size_t edges;
    std::uint32_t keyMask;
  };
  const Case cases[] = {{1, 0, 0},         {5, 0, 0},       {2, 3, 0},
                        {50, 20, ~0U},     {50, 2000, ~0U}, {1000, 3000, 0x7FFU},
                        {1000, 3000, ~0U}, {300, 5000, 0}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::vector<KeyedEdge> edges(c.edges);
    for (KeyedEdge& e : edges) {
      e = {static_cast<std::uint32_t>(random()) & c.keyMask,
           static_cast<std::uint32_t>(random() % c.count),
           static_cast<std::uint32_t>(random() % c.count)};
    }
    const Reference expected = reference(edges, c.count);
    std::vector<std::uint32_t> tree(c.count);
    const KeyedForest forest = keyedKruskal(edges, c.count, tree.data());
    EXPECT_EQ(forest.weight, expected.weight) << c.count << " components, " << c.edges << " edges";
    // The trees are numbered 0 .. trees - 1, and two components share a
    // number exactly where they share a tree.
    std::uint32_t trees = 0;
    for (std::uint32_t x = 0; x < c.count; ++x) {
      trees = std::max(trees, tree[x] + 1);
      for (std::uint32_t y = 0; y < c.count; ++y) {
        ASSERT_EQ(tree[x] == tree[y], expected.root[x] == expected.root[y]) << x << ", " << y;
      }
    }
    EXPECT_EQ(forest.trees, trees);
  }
}

}  // namespace
}  // namespace mstweight
