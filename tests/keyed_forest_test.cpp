#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "graph/forest/keyed_boruvka.hpp"
#include "graph/forest/keyed_kruskal.hpp"
#include "graph/forest/lightest_edge_word.hpp"
#include "graph/forest/weight_order.hpp"
#include "parallel/thread_pool.hpp"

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

// The trees are numbered 0 .. trees - 1, and two components share a number
// exactly where they share a tree: the numbers and the reference's roots
// match one to one.
void expectTrees(const std::vector<std::uint32_t>& tree, std::uint32_t trees,
                 const Reference& expected, const std::string& what) {
  constexpr std::uint32_t kUnset = ~0U;
  std::vector<std::uint32_t> treeOfRoot(tree.size(), kUnset);
  std::vector<std::uint32_t> rootOfTree(trees, kUnset);
  for (std::uint32_t x = 0; x < tree.size(); ++x) {
    ASSERT_LT(tree[x], trees) << what;
    const std::uint32_t root = expected.root[x];
    if (treeOfRoot[root] == kUnset) treeOfRoot[root] = tree[x];
    if (rootOfTree[tree[x]] == kUnset) rootOfTree[tree[x]] = root;
    ASSERT_EQ(treeOfRoot[root], tree[x]) << what << ", component " << x;
    ASSERT_EQ(rootOfTree[tree[x]], root) << what << ", component " << x;
  }
  EXPECT_EQ(std::count(rootOfTree.begin(), rootOfTree.end(), kUnset), 0) << what;
}

struct Case {
  std::uint32_t count;
  std::size_t edges;
  std::uint32_t keyMask;
  bool pathAndHub = false;
};

// Keys over all 32 bits, over the low 11 only (the sort's passes skipped),
// and all alike; few edges for many components and many for few; enough
// edges for several stretches a list; and a path of 20K components, each of
// which chooses the one before it (one chain of hooks that the workers
// shorten at once), with a hub that each also joins.
constexpr Case kCases[] = {{1, 0, 0},
                           {5, 0, 0},
                           {2, 3, 0},
                           {50, 20, ~0U},
                           {50, 2000, ~0U},
                           {1000, 3000, 0x7FFU},
                           {1000, 3000, ~0U},
                           {300, 5000, 0},
                           {30000, 25000, ~0U},
                           {20000, 90000, ~0U},
                           {20000, 90000, 0x3U},
                           {20001, 0, 0, true}};

std::vector<KeyedEdge> edgesOf(const Case& c, std::mt19937& random) {
  std::vector<KeyedEdge> edges(c.edges);
  for (KeyedEdge& e : edges) {
    e = {static_cast<std::uint32_t>(random()) & c.keyMask,
         static_cast<std::uint32_t>(random() % c.count),
         static_cast<std::uint32_t>(random() % c.count)};
  }
  if (c.pathAndHub) {
    const std::uint32_t hub = c.count - 1;
    for (std::uint32_t v = 0; v + 1 < hub; ++v) {
      edges.push_back({orderedKey(-1000000 + static_cast<std::int32_t>(v)), v, v + 1});
    }
    for (std::uint32_t v = 0; v < hub; ++v) {
      edges.push_back({orderedKey(-static_cast<std::int32_t>(v)), v, hub});
    }
  }
  return edges;
}

std::string describe(const Case& c, std::size_t edges) {
  return std::to_string(c.count) + " components, " + std::to_string(edges) + " edges";
}

TEST(KeyedKruskal, MatchesThePlainWay) {
  std::mt19937 random(7);
  for (const Case& c : kCases) {
    std::vector<KeyedEdge> edges = edgesOf(c, random);
    const Reference expected = reference(edges, c.count);
    const std::string what = describe(c, edges.size());
    std::vector<std::uint32_t> tree(c.count);
    const KeyedForest forest = keyedKruskal(edges, c.count, tree.data());
    EXPECT_EQ(forest.weight, expected.weight) << what;
    expectTrees(tree, forest.trees, expected, what);
  }
}

// Each case on 1, 2, 3 and 8 workers, the edges in one list and in
// three; the words are left as they were found.
TEST(KeyedBoruvka, MatchesThePlainWay) {
  std::vector<std::unique_ptr<ThreadPool>> pools;
  for (const unsigned workers : {1U, 2U, 3U, 8U})
    pools.push_back(std::make_unique<ThreadPool>(workers));
  std::mt19937 random(7);
  for (const Case& c : kCases) {
    const std::vector<KeyedEdge> edges = edgesOf(c, random);
    const Reference expected = reference(edges, c.count);
    for (const std::unique_ptr<ThreadPool>& pool : pools) {
      for (const std::size_t listCount : {std::size_t{1}, std::size_t{3}}) {
        std::vector<std::vector<KeyedEdge>> lists(listCount);
        for (std::size_t i = 0; i < edges.size(); ++i) lists[i % listCount].push_back(edges[i]);
        std::vector<std::uint32_t> tree(c.count);
        std::vector<std::uint32_t> links(c.count, 7);
        std::vector<std::uint64_t> words(c.count, kNoEdge);
        const KeyedForest forest =
            keyedBoruvka(lists, c.count, tree.data(), *pool, links.data(), words.data());
        const std::string what = describe(c, edges.size()) + ", " + std::to_string(pool->size()) +
                                 " workers, " + std::to_string(listCount) + " lists";
        EXPECT_EQ(forest.weight, expected.weight) << what;
        EXPECT_EQ(std::count(words.begin(), words.end(), kNoEdge), c.count) << what;
        expectTrees(tree, forest.trees, expected, what);
      }
    }
  }
}

}  // namespace
}  // namespace mstweight
