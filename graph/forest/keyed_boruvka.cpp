#include "graph/forest/keyed_boruvka.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "graph/forest/edge_stretch.hpp"
#include "graph/forest/lightest_edge_word.hpp"
#include "parallel/parallel_for.hpp"

namespace mstweight {

namespace {

constexpr std::size_t kStretch = 16384;

// How far ahead an offer pass prefetches the links of an edge's ends, and
// half as far the words those links lead to.
constexpr std::size_t kAhead = 8;

class KeyedRounds {
 public:
  KeyedRounds(std::span<std::vector<KeyedEdge>> lists, std::uint32_t count, ThreadPool& pool,
              std::uint32_t* links, std::uint64_t* words)
      : count_(count), pool_(pool), links_(links), words_(words), totals_(pool.size()) {
    for (std::vector<KeyedEdge>& list : lists) {
      for (std::size_t at = 0; at < list.size(); at += kStretch) {
        stretches_.push_back({list.data() + at, std::min(kStretch, list.size() - at)});
      }
    }
    grain_ = std::max<std::size_t>(4096, grainFor(pool_, count_));
    rootsBefore_.resize((count_ + grain_ - 1) / grain_ + 1);
  }

  KeyedForest run(std::uint32_t* tree) {
    forEachComponent([this](std::size_t c) { links_[c] = static_cast<std::uint32_t>(c); });
    while (offer()) {
      hook();
      // Every link to its root, so that the next offers look one step up:
      // halving the paths shortens them at once, but may set a link back
      // below the root (findRootHalving), so a second pass, which writes
      // nothing but roots, follows what is left of each. The words are
      // cleared for the next offers.
      forEachComponent(
          [this](std::size_t c) { findRootHalving(links_, static_cast<std::uint32_t>(c)); });
      forEachComponent([this](std::size_t c) {
        std::uint32_t root = std::atomic_ref(links_[c]).load(std::memory_order_relaxed);
        while (true) {
          const std::uint32_t up = std::atomic_ref(links_[root]).load(std::memory_order_relaxed);
          if (up == root) break;
          root = up;
        }
        std::atomic_ref(links_[c]).store(root, std::memory_order_relaxed);
        words_[c] = kNoEdge;
      });
    }
    KeyedForest forest;
    forest.trees = numberTrees(tree);
    for (const WorkerTotal& total : totals_) forest.weight += total.value;
    return forest;
  }

 private:
  template <class Body>
  void forEachComponent(Body&& body) {
    parallelFor(pool_, count_, grain_, [&body](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t c = begin; c < end; ++c) body(c);
    });
  }

  // Each edge between two trees offers itself to both; the others are
  // dropped. False where none is left.
  bool offer() {
    parallelFor(pool_, stretches_.size(), 1, [this](std::size_t first, std::size_t last, unsigned) {
      for (std::size_t s = first; s < last; ++s)
        offerStretch<kAhead>(stretches_[s], links_, words_);
    });
    dropEmptyStretches(stretches_);
    return !stretches_.empty();
  }

  // Each tree with an edge links to the tree at its other end.
  void hook() {
    parallelFor(pool_, count_, grain_, [this](std::size_t begin, std::size_t end, unsigned worker) {
      std::int64_t sum = 0;
      for (std::size_t i = begin; i < end; ++i) {
        const auto c = static_cast<std::uint32_t>(i);
        const std::uint32_t up = hookTarget(words_, c);
        if (up == c) continue;
        links_[c] = up;
        sum += weightOfWord(words_[c]);
      }
      totals_[worker].value += sum;
    });
  }

  // Numbers the roots in order of their components, each block of
  // components from the count of roots before it, and gives every other
  // component its root's number. Returns how many trees there are.
  std::uint32_t numberTrees(std::uint32_t* tree) {
    parallelFor(pool_, count_, grain_, [this](std::size_t begin, std::size_t end, unsigned) {
      std::uint32_t roots = 0;
      for (std::size_t c = begin; c < end; ++c) roots += links_[c] == c ? 1 : 0;
      rootsBefore_[begin / grain_ + 1] = roots;
    });
    for (std::size_t b = 1; b < rootsBefore_.size(); ++b) rootsBefore_[b] += rootsBefore_[b - 1];
    parallelFor(pool_, count_, grain_, [&](std::size_t begin, std::size_t end, unsigned) {
      std::uint32_t number = rootsBefore_[begin / grain_];
      for (std::size_t c = begin; c < end; ++c) {
        if (links_[c] == c) tree[c] = number++;
      }
    });
    forEachComponent([&](std::size_t c) {
      if (links_[c] != c) tree[c] = tree[links_[c]];
    });
    return rootsBefore_.back();
  }

  std::uint32_t count_;
  ThreadPool& pool_;
  std::uint32_t* links_;
  std::uint64_t* words_;
  std::vector<WorkerTotal> totals_;
  std::vector<EdgeStretch> stretches_;
  std::size_t grain_ = 1;
  std::vector<std::uint32_t> rootsBefore_;  // per block of components, then the total
};

}  // namespace

KeyedForest keyedBoruvka(std::span<std::vector<KeyedEdge>> lists, std::uint32_t count,
                         std::uint32_t* tree, ThreadPool& pool, std::uint32_t* links,
                         std::uint64_t* words) {
  return KeyedRounds(lists, count, pool, links, words).run(tree);
}

}  // namespace mstweight
