#include "graph/forest/boruvka_forest.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "graph/forest/edge_stretch.hpp"
#include "graph/forest/keyed_boruvka.hpp"
#include "graph/forest/keyed_kruskal.hpp"
#include "graph/forest/lightest_edge_word.hpp"
#include "graph/forest/weight_order.hpp"
#include "memory/huge_pages.hpp"
#include "memory/pod_array.hpp"
#include "parallel/parallel_for.hpp"

namespace mstweight {

namespace {

// The components of a round are numbered 0 .. count - 1. A round has four
// phases, one pool run each:
//  - scan: each live entry takes the labels of the components of its two
//    ends; one whose ends are in the same component is dropped, each block of
//    a bucket's rows being compacted in place, and the others offer their edge to
//    both components' lightest-edge words;
//  - hook: each component with an edge links to the component at its other
//    end;
//  - number the roots of the trees so formed that had an edge: the next
//    round's components;
//  - relabel: each component takes its root's number.
// Between rounds each live entry holds the label of its neighbour's
// component and each row that of its source's, in the round just ended:
// one lookup in that round's numbering gives the new one. Once few entries
// are left, one scan copies them into flat edges that hold both labels, and
// the scans after it walk those instead of every row.

// The matrix of the last step holds the complement of the key, so that fresh
// zeroed memory reads as "no edge" and the lighter edge is the larger value.
std::uint32_t lightness(std::int32_t weight) { return ~orderedKey(weight); }

std::int32_t weightOfLightness(std::uint32_t value) { return weightOfKey(~value); }

constexpr auto kRelaxed = std::memory_order_relaxed;
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);

// How far ahead the scan prefetches the lightest-edge words, and twice as far
// the labels that lead to them (the first round, which has no labels, the
// words that far). On 15 CPUs the scans of 50M uniform records took 163 ms
// with 16 against 193 with 8, of 10M 34 against 36; 24 did no better.
constexpr std::uint32_t kAhead = 16;

// How far ahead the per-component passes prefetch the words and links they
// follow from a component: the 10M and 50M uniform graphs' hooking,
// numbering and relabelling (15 CPUs) took 0.65-0.7x the time with 16 as
// without, and at 50M 39-40 ms with 32 against 44-46 with 16 (48: 44).
constexpr std::size_t kFollowAhead = 32;

// Rows [firstRow, endRow) of one bucket, the unit of work of the scan. Its
// entries stay within the range it started with, compacted to the front: each
// row ends where the next begins, the last one at liveEnd.
struct RowBlock {
  std::uint32_t bucket;
  std::uint32_t firstRow;
  std::uint32_t endRow;
  std::uint32_t begin;
  std::uint32_t liveEnd;
};

// Cuts each bucket into blocks of about `target` entries, at row bounds.
std::vector<RowBlock> cutIntoBlocks(const EdgeBuckets& edges, std::size_t target) {
  std::vector<RowBlock> blocks;
  for (std::size_t b = 0; b < edges.buckets.size(); ++b) {
    const EdgeBuckets::Bucket& bucket = edges.buckets[b];
    if (bucket.offsets.size() < 2) continue;
    const std::uint32_t* offsets = bucket.offsets.data();
    const auto width = static_cast<std::uint32_t>(bucket.offsets.size() - 1);
    std::uint32_t row = 0;
    while (row < width) {
      // The first row at or past `target` entries on, or the bucket's end.
      const std::uint64_t bound = std::uint64_t{offsets[row]} + target;
      const auto endRow = static_cast<std::uint32_t>(
          std::lower_bound(offsets + row + 1, offsets + width, bound) - offsets);
      if (offsets[endRow] != offsets[row]) {
        blocks.push_back(
            {static_cast<std::uint32_t>(b), row, endRow, offsets[row], offsets[endRow]});
      }
      row = endRow;
    }
  }
  return blocks;
}

// Prim's algorithm on the matrix of the lightest edge between each two of
// `count` components (row a, column b > a), without a heap: O(count^2).
std::int64_t densePrim(const std::uint32_t* matrix, std::size_t count) {
  std::vector<std::uint32_t> key(count, 0);
  std::vector<char> taken(count, 0);
  std::int64_t total = 0;
  for (std::size_t step = 0; step < count; ++step) {
    // The lightest key not taken; one with none starts another tree.
    std::size_t next = count;
    for (std::size_t v = 0; v < count; ++v) {
      if (taken[v] == 0 && (next == count || key[v] > key[next])) next = v;
    }
    taken[next] = 1;
    if (key[next] != 0) total += weightOfLightness(key[next]);
    for (std::size_t v = 0; v < count; ++v) {
      const std::uint32_t edge = v < next ? matrix[v * count + next] : matrix[next * count + v];
      if (taken[v] == 0) key[v] = std::max(key[v], edge);
    }
  }
  return total;
}

// The first round's components are the vertices themselves, and the
// second round's labels are the rows' own.
enum class Round { first, second, later };

// Calls body.template operator()<kind>().
template <class Body>
auto withKind(Round kind, Body&& body) {
  switch (kind) {
    case Round::first:
      return body.template operator()<Round::first>();
    case Round::second:
      return body.template operator()<Round::second>();
    case Round::later:
      break;
  }
  return body.template operator()<Round::later>();
}

// Gives the buckets' memory back, from every worker at once, so that their
// page frees overlap: the offsets lie in the C library's per-thread heaps,
// each heap giving its memory back under the process's memory-map lock
// shared, and the entries' store a stretch of units a worker. Of 50M
// uniform records, one thread freed the buckets in 57-61 ms, 13 in 21-22.
void releaseBuckets(EdgeBuckets& edges, ThreadPool& pool) {
  parallelFor(pool, edges.buckets.size(), 1,
              [&edges](std::size_t first, std::size_t last, unsigned) {
                for (std::size_t b = first; b < last; ++b) edges.buckets[b] = {};
              });
  constexpr std::size_t kFreedTogether = 2 * hugepages::kPage / sizeof(EdgeBuckets::Entry);
  parallelFor(pool, edges.entryStore.size(), kFreedTogether,
              [&edges](std::size_t first, std::size_t last, unsigned) {
                edges.entryStore.discard(first, last);
              });
  edges.entryStore = {};
}

class Boruvka {
 public:
  Boruvka(EdgeBuckets& edges, ThreadPool& pool, const BoruvkaSchedule& schedule)
      : edges_(edges), pool_(pool), schedule_(schedule) {
    std::size_t entries = 0;
    for (const EdgeBuckets::Bucket& bucket : edges.buckets) entries += bucket.entries.size();
    // Some 16 blocks a worker for balance, and no smaller than a few pages.
    const std::size_t target =
        std::clamp<std::size_t>(entries / (16 * std::size_t{pool.size()}), 1024, 65536);
    blocks_ = cutIntoBlocks(edges, target);
    totals_.resize(pool.size());
  }

  std::int64_t total() {
    if (blocks_.empty()) return 0;
    const std::uint32_t vertexCount = edges_.vertexCount;
    rowLabel_ = PodArray<std::uint32_t>::zeroed(vertexCount);
    parent_ = PodArray<std::uint32_t>::zeroed(vertexCount);
    best_ = PodArray<std::uint64_t>::zeroed(vertexCount);
    // From the second round on there are at most half as many components.
    renumber_ = PodArray<std::uint32_t>::zeroed(vertexCount / 2 + 1);
    clearWords(vertexCount);
    std::int64_t sum = 0;
    std::size_t count = vertexCount;     // components of the round
    std::size_t labelled = vertexCount;  // labels the round's lookup maps from
    Round kind = Round::first;
    // A light step leaves most entries inside a tree: unless many trees are
    // left, an ordinary round drops them before the next step may be due.
    bool lightTaken = false;
    // Whether the live entries are flat edges (see flattenDue).
    bool flat = false;
    while (true) {
      if (!flat && count <= schedule_.denseFinish) {
        sum += withKind(kind, [&]<Round kRound>() { return finishDense<kRound>(count); });
        break;
      }
      const bool flattening = !flat && flattenDue() && prepareFlat();
      std::unique_ptr<LightGather> light;
      const bool justTaken = std::exchange(lightTaken, false);
      if (!flat && !flattening && (!justTaken || count >= schedule_.lightAgainFrom) &&
          lightStepDue(count)) {
        light = withKind(kind, [&]<Round kRound>() { return prepareLight<kRound>(count); });
      }
      withKind(kind, [&]<Round kRound>() {
        if (flat) {
          scanFlat<kRound>();
        } else {
          scan<kRound>(light.get(), flattening);
        }
        return true;
      });
      flat = flat || flattening;
      hook(count);
      // The first round's components are the vertices: their numbers in the
      // next round are the rows' labels.
      std::uint32_t* labels = kind == Round::first ? rowLabel_.data() : renumber_.data();
      const std::size_t next = numberRoots(count, labels);
      relabel(count, next, labels);
      // Both ends of an edge left would be among the next round's components.
      if (next <= 1) break;
      labelled = kind == Round::first ? vertexCount : count;
      count = next;
      if (light && !light->outgrown.load(kRelaxed)) {
        sum += lightStep(*light, labels, labelled, count);
        lightTaken = true;
        if (count <= 1) break;
      }
      kind = kind == Round::first ? Round::second : Round::later;
    }
    for (const WorkerTotal& total : totals_) sum += total.value;
    return sum;
  }

 private:
  template <Round kRound>
  [[nodiscard]] std::uint32_t labelOfRow(std::uint32_t vertex) const {
    if constexpr (kRound == Round::first) return vertex;
    if constexpr (kRound == Round::second) return rowLabel_[vertex];
    return renumber_[rowLabel_[vertex]];
  }

  template <Round kRound>
  [[nodiscard]] const std::uint32_t* entryLabels() const {
    return kRound == Round::second ? rowLabel_.data() : renumber_.data();
  }

  template <class Body>
  void forEachComponent(std::size_t count, Body&& body) {
    parallelFor(pool_, count, std::max<std::size_t>(4096, grainFor(pool_, count)), body);
  }

  // Clears the words and faults in the per-vertex arrays, each worker its
  // own huge pages: left to the first round, which writes them at random, the
  // workers faulted the same huge pages at once, and all but one waited. The
  // forest of 10M and 50M uniform records (15 CPUs) took 0.96x the time.
  // Words on small pages (under hugepages::kThreshold) go in stretches of
  // 128 KiB instead: a huge page's worth of them was one worker's, which
  // faulted the arrays of 200K vertices (1M records, 15 CPUs) in 2.9 ms,
  // where 13 workers take 1.7.
  void clearWords(std::size_t count) {
    constexpr std::size_t kPerPage = 4096 / sizeof(std::uint32_t);
    constexpr std::size_t kSmallPagesStretch = (std::size_t{128} << 10) / sizeof(std::uint64_t);
    const bool onHugePages = count * sizeof(std::uint64_t) >= hugepages::kThreshold;
    parallelFor(pool_, count,
                onHugePages ? hugepages::kPage / sizeof(std::uint64_t) : kSmallPagesStretch,
                [this](std::size_t begin, std::size_t end, unsigned) {
                  for (std::size_t c = begin; c < end; ++c) best_[c] = kNoEdge;
                  for (std::size_t c = begin; c < end; c += kPerPage) {
                    parent_[c] = 0;
                    rowLabel_[c] = 0;
                  }
                });
  }

  // The light step's edges, gathered by the scan of the round before it:
  // each worker's list has room for its share of `lightRoom` times the aim,
  // so that the scan allocates nothing.
  struct alignas(64) Gathered {
    std::vector<KeyedEdge> edges;
    std::size_t tiesLeft = 0;
  };
  struct LightGather {
    std::uint32_t threshold = 0;
    std::vector<Gathered> lists;
    std::atomic<bool> outgrown{false};
  };

  template <Round kRound>
  void scan(LightGather* light, bool flattening) {
    parallelFor(
        pool_, blocks_.size(), 1,
        [this, light, flattening](std::size_t begin, std::size_t end, unsigned worker) {
          for (std::size_t p = begin; p < end; ++p) {
            if (flattening) {
              scanBlock<kRound, false, true>(blocks_[p], 0, nullptr, &flatStretches_[p]);
            } else if (light != nullptr && !light->outgrown.load(kRelaxed)) {
              Gathered& mine = light->lists[worker];
              if (!scanBlock<kRound, true, false>(blocks_[p], light->threshold, &mine, nullptr)) {
                light->outgrown.store(true, kRelaxed);
              }
            } else {
              scanBlock<kRound, false, false>(blocks_[p], 0, nullptr, nullptr);
            }
          }
        });
    if (flattening) {
      // The flat edges are all the rounds need from here on.
      blocks_.clear();
      releaseBuckets(edges_, pool_);
      dropEmptyStretches(flatStretches_);
    } else if (kRound != Round::first) {
      // Nothing joins before the first hook, so the first scan drops nothing.
      std::erase_if(blocks_, [](const RowBlock& b) { return b.liveEnd == b.begin; });
    }
  }

  // Scans one block; with kGather also adds to `light` the entries between
  // two components with keys below `threshold`, and of the threshold's own
  // while its ties last. False where they outgrew the list's room (the scan
  // itself is whole).
  template <Round kRound, bool kGather, bool kFlatten>
  bool scanBlock(RowBlock& block, std::uint32_t threshold, Gathered* light, EdgeStretch* flat) {
    EdgeBuckets::Bucket& bucket = edges_.buckets[block.bucket];
    std::uint32_t* offsets = bucket.offsets.data();
    EdgeBuckets::Entry* entries = bucket.entries.data();
    const std::uint32_t* labels = entryLabels<kRound>();
    const std::uint32_t blockEnd = block.liveEnd;
    std::uint32_t write = block.begin;
    // Counted here and stored once: the stretches of blocks that other
    // workers scan share its cache line.
    KeyedEdge* flatEdges = kFlatten ? flat->begin : nullptr;
    std::size_t flatLive = 0;
    bool roomy = true;
    for (std::uint32_t row = block.firstRow; row < block.endRow; ++row) {
      const std::uint32_t begin = offsets[row];
      const std::uint32_t end = row + 1 < block.endRow ? offsets[row + 1] : blockEnd;
      if constexpr (kRound != Round::first && !kFlatten) offsets[row] = write;
      if (begin == end) continue;
      const std::uint32_t vertex = bucket.firstVertex + row;
      const std::uint32_t source = labelOfRow<kRound>(vertex);
      if constexpr (kRound == Round::later) rowLabel_[vertex] = source;
      std::uint64_t lightest = kNoEdge;
      for (std::uint32_t i = begin; i < end; ++i) {
        // The offers land at random: fetch the words ahead, and in later
        // rounds the labels that lead to them further ahead.
        if constexpr (kRound == Round::first) {
          if (i + 2 * kAhead < blockEnd) {
            __builtin_prefetch(&best_[entries[i + 2 * kAhead].neighbour], 1);
          }
        } else {
          if (i + 2 * kAhead < blockEnd) {
            __builtin_prefetch(&labels[entries[i + 2 * kAhead].neighbour]);
          }
          if (i + kAhead < blockEnd) {
            __builtin_prefetch(&best_[labels[entries[i + kAhead].neighbour]], 1);
          }
        }
        const EdgeBuckets::Entry entry = entries[i];
        std::uint32_t target = entry.neighbour;
        if constexpr (kRound != Round::first) {
          target = labels[target];
          if (target == source) continue;  // internal now: dropped
          if constexpr (!kFlatten) entries[write++] = {target, entry.weight};
        }
        const std::uint32_t key = orderedKey(entry.weight);
        if constexpr (kFlatten) flatEdges[flatLive++] = {key, source, target};
        lightest = std::min(lightest, edgeWord(key, target));
        offerEdge(best_[target], edgeWord(key, source));
        if constexpr (kGather) {
          if (key < threshold || (key == threshold && light->tiesLeft != 0)) {
            if (light->edges.size() == light->edges.capacity()) roomy = false;
            if (roomy) {
              if (key == threshold) --light->tiesLeft;
              light->edges.push_back({key, source, target});
            }
          }
        }
      }
      // One offer a row for the source's side.
      if (lightest != kNoEdge) offerEdge(best_[source], lightest);
    }
    if constexpr (kRound != Round::first && !kFlatten) block.liveEnd = write;
    if constexpr (kFlatten) flat->live = flatLive;
    return roomy;
  }

  // Links each component of the round: to the other end of its lightest
  // edge, or to itself as a root.
  void hook(std::size_t count) {
    forEachComponent(count, [this](std::size_t begin, std::size_t end, unsigned worker) {
      std::int64_t sum = 0;
      for (std::size_t i = begin; i < end; ++i) {
        if (i + kFollowAhead < end) {
          const std::uint64_t ahead = best_[i + kFollowAhead];
          if (ahead != kNoEdge) __builtin_prefetch(&best_[otherOf(ahead)]);
        }
        const auto c = static_cast<std::uint32_t>(i);
        const std::uint32_t up = hookTarget(best_.data(), c);
        if (up != c) sum += weightOfWord(best_[c]);
        parent_[c] = up;
      }
      totals_[worker].value += sum;
    });
  }

  // Numbers from 0, in `labels`, the roots that had an edge: the next round's
  // components. Returns how many there are.
  std::size_t numberRoots(std::size_t count, std::uint32_t* labels) {
    std::atomic<std::uint32_t> numbered{0};
    forEachComponent(count, [&](std::size_t begin, std::size_t end, unsigned) {
      std::array<std::uint32_t, 256> roots{};
      std::size_t held = 0;
      const auto flush = [&] {
        const std::uint32_t first = numbered.fetch_add(static_cast<std::uint32_t>(held), kRelaxed);
        for (std::size_t j = 0; j < held; ++j) {
          labels[roots[j]] = first + static_cast<std::uint32_t>(j);
        }
        held = 0;
      };
      for (std::size_t i = begin; i < end; ++i) {
        if (i + kFollowAhead < end) {
          __builtin_prefetch(&parent_[std::atomic_ref(parent_[i + kFollowAhead]).load(kRelaxed)]);
        }
        const auto c = static_cast<std::uint32_t>(i);
        if (best_[c] == kNoEdge) continue;  // no edge left: final
        const std::uint32_t root = findRootHalving(parent_.data(), c);
        if (root != c) {
          std::atomic_ref(parent_[c]).store(root, kRelaxed);
          continue;
        }
        roots[held++] = c;
        if (held == roots.size()) flush();
      }
      if (held != 0) flush();
    });
    return numbered.load(kRelaxed);
  }

  // Gives each component that hooked its root's number, and clears the first
  // `next` words for the next round. The links no longer change, and are
  // most often one step from the root.
  void relabel(std::size_t count, std::size_t next, std::uint32_t* labels) {
    forEachComponent(count, [&](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t c = begin; c < end; ++c) {
        if (c + kFollowAhead < end) {
          const std::uint32_t up = parent_[c + kFollowAhead];
          __builtin_prefetch(&parent_[up]);
          __builtin_prefetch(&labels[up]);
        }
        if (best_[c] != kNoEdge && parent_[c] != c) {
          std::uint32_t root = parent_[c];
          while (parent_[root] != root) root = parent_[root];
          labels[c] = labels[root];
        }
        if (c < next) best_[c] = kNoEdge;
      }
    });
  }

  // Whether the live entries are at most `flatShare` of the rows the scans
  // walk: each scan reads every row's bounds, live or not.
  [[nodiscard]] bool flattenDue() const {
    if (schedule_.flatShare <= 0) return false;
    std::size_t live = 0;
    std::size_t rows = 0;
    for (const RowBlock& block : blocks_) {
      live += block.liveEnd - block.begin;
      rows += block.endRow - block.firstRow;
    }
    return static_cast<double>(live) <= schedule_.flatShare * static_cast<double>(rows);
  }

  // Room for the live entries as flat edges, a stretch a block, which the
  // scan of a round fills with those that join two of its components, for
  // the scans from the next round on. False where there is no memory for
  // them: the rounds go on in the memory they hold.
  bool prepareFlat() {
    // On small pages: each block's stretch has room for all its live entries,
    // of which the scan keeps a third to a half, and only the pages written
    // count. On huge pages the 10M-vertex path peaked at 317 MB against 304.
    constexpr std::size_t kOnSmallPages = ~std::size_t{0};
    try {
      flatStore_ = PodArray<KeyedEdge>::zeroed(liveEntries(), kOnSmallPages);
      flatStretches_.reserve(blocks_.size());
    } catch (const std::bad_alloc&) {
      flatStore_ = PodArray<KeyedEdge>();
      return false;
    }
    std::size_t at = 0;
    for (const RowBlock& block : blocks_) {
      flatStretches_.push_back({flatStore_.data() + at, 0});
      at += block.liveEnd - block.begin;
    }
    return true;
  }

  // The scan of flat edges (offerStretch).
  template <Round kRound>
  void scanFlat() {
    const std::uint32_t* labels = entryLabels<kRound>();
    parallelFor(pool_, flatStretches_.size(), 1,
                [this, labels](std::size_t first, std::size_t last, unsigned) {
                  for (std::size_t s = first; s < last; ++s) {
                    offerStretch<kAhead>(flatStretches_[s], labels, best_.data());
                  }
                });
    dropEmptyStretches(flatStretches_);
  }

  [[nodiscard]] std::size_t liveEntries() const {
    std::size_t live = 0;
    for (const RowBlock& block : blocks_) live += block.liveEnd - block.begin;
    return live;
  }

  // The light step is planned for a round of `count` components, and aims
  // at some `lightShare` edges a component of the round after, of about a
  // quarter as many.
  [[nodiscard]] std::size_t lightAim(std::size_t count) const {
    return std::size_t{schedule_.lightShare} * (count / 4 + 1);
  }

  [[nodiscard]] bool lightStepDue(std::size_t count) const {
    if (schedule_.lightShare == 0 || count > schedule_.lightFrom) return false;
    return liveEntries() >= std::size_t{schedule_.lightWhen} * lightAim(count);
  }

  // The key below which some `aim` of the `live` entries lie that join two
  // components, by a sample spread evenly over the entries. The lightest
  // entries are the likeliest to lie within a component by now, so those are
  // left out of the sample.
  template <Round kRound>
  [[nodiscard]] std::uint32_t lightThreshold(std::size_t live, std::size_t aim) const {
    constexpr std::size_t kSamples = 4096;
    const std::uint32_t* labels = entryLabels<kRound>();
    std::vector<std::uint32_t> keys;
    keys.reserve(kSamples);
    std::size_t seen = 0;  // live entries in the blocks before this one
    std::size_t taken = 0;
    for (const RowBlock& block : blocks_) {
      const EdgeBuckets::Bucket& bucket = edges_.buckets[block.bucket];
      const std::uint32_t* offsets = bucket.offsets.data();
      const std::size_t size = block.liveEnd - block.begin;
      for (std::size_t at = taken * live / kSamples; at < seen + size && taken < kSamples;
           at = ++taken * live / kSamples) {
        const auto i = static_cast<std::uint32_t>(block.begin + (at - seen));
        // The row that holds entry i: the last to start at or before it.
        const auto row = static_cast<std::uint32_t>(
            std::upper_bound(offsets + block.firstRow + 1, offsets + block.endRow, i) - offsets -
            1);
        const EdgeBuckets::Entry entry = bucket.entries[i];
        const std::uint32_t target =
            kRound == Round::first ? entry.neighbour : labels[entry.neighbour];
        if (target != labelOfRow<kRound>(bucket.firstVertex + row)) {
          keys.push_back(orderedKey(entry.weight));
        }
      }
      seen += size;
    }
    const std::size_t rank = aim * taken / live;
    if (rank >= keys.size()) return ~std::uint32_t{0};
    std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(rank), keys.end());
    return keys[rank];
  }

  // What the scan of a round of `count` components gathers for the light
  // step after it; none where its lists find no memory, as the rounds need
  // no more than they hold.
  template <Round kRound>
  std::unique_ptr<LightGather> prepareLight(std::size_t count) {
    try {
      auto light = std::make_unique<LightGather>();
      const std::size_t aim = lightAim(count);
      light->threshold = lightThreshold<kRound>(liveEntries(), aim);
      // Each worker takes edges of the threshold's own weight up to its
      // share of the aim, which bounds them where many edges have that
      // weight.
      light->lists.resize(pool_.size());
      for (Gathered& list : light->lists) {
        list.edges.reserve(std::size_t{schedule_.lightRoom} * aim / pool_.size() + 1);
        list.tiesLeft = aim / pool_.size() + 1;
      }
      return light;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  // The light step after a round, on the edges its scan gathered. Kruskal's
  // algorithm takes the edges of any set that holds every edge lighter than
  // some weight and none heavier (of that weight, any few): their minimum
  // spanning forest is part of a minimum one, whatever the rest. The
  // gathered edges' ends take their components' numbers in the new round of
  // `count` components from `labels`, the lookup from the `labelled` labels
  // of the round before; Borůvka's algorithm joins the components along
  // them, and its trees become the components: the lookup maps to them
  // instead, so the next scan drops the entries inside a tree. Returns the
  // forest's weight; 0, changing nothing, where it finds no memory.
  std::int64_t lightStep(LightGather& light, std::uint32_t* labels, std::size_t labelled,
                         std::size_t& count) {
    std::vector<std::vector<KeyedEdge>> lists;
    std::vector<std::uint32_t> tree;
    try {
      lists.resize(light.lists.size());
      tree.resize(count);
    } catch (const std::bad_alloc&) {
      return 0;  // the rounds need no more memory than they hold
    }
    for (std::size_t w = 0; w < lists.size(); ++w) lists[w] = std::move(light.lists[w].edges);
    parallelFor(pool_, lists.size(), 1, [&](std::size_t first, std::size_t last, unsigned) {
      for (std::size_t w = first; w < last; ++w) {
        std::erase_if(lists[w], [labels](KeyedEdge& edge) {
          edge.a = labels[edge.a];
          edge.b = labels[edge.b];
          return edge.a == edge.b;
        });
      }
    });
    KeyedForest forest;
    try {
      forest = joinAlong(lists, count, tree.data());
    } catch (const std::bad_alloc&) {
      return 0;  // before any label changed
    }
    // Labels of components that had no edge left are never looked up, and
    // may be stale.
    forEachComponent(labelled, [&](std::size_t first, std::size_t last, unsigned) {
      for (std::size_t x = first; x < last; ++x) {
        if (labels[x] < count) labels[x] = tree[labels[x]];
      }
    });
    count = forest.trees;
    return forest.weight;
  }

  // Calls body(source, target, entry) for each entry of `block` that
  // wanted(entry) takes (asked first, before the entry's label is looked up)
  // and that joins two components of the round. Reads the block and changes
  // nothing in it.
  template <Round kRound, class Wanted, class Body>
  void forEachCrossing(const RowBlock& block, Wanted&& wanted, Body&& body) const {
    const EdgeBuckets::Bucket& bucket = edges_.buckets[block.bucket];
    const std::uint32_t* offsets = bucket.offsets.data();
    const EdgeBuckets::Entry* entries = bucket.entries.data();
    const std::uint32_t* labels = entryLabels<kRound>();
    for (std::uint32_t row = block.firstRow; row < block.endRow; ++row) {
      const std::uint32_t begin = offsets[row];
      const std::uint32_t end = row + 1 < block.endRow ? offsets[row + 1] : block.liveEnd;
      if (begin == end) continue;
      const std::uint32_t source = labelOfRow<kRound>(bucket.firstVertex + row);
      for (std::uint32_t i = begin; i < end; ++i) {
        const EdgeBuckets::Entry entry = entries[i];
        if (!wanted(entry)) continue;
        const std::uint32_t target =
            kRound == Round::first ? entry.neighbour : labels[entry.neighbour];
        if (target != source) body(source, target, entry);
      }
    }
  }

  // The forest of the light step's edges: on one thread below
  // `lightOneThreadBelow` of them, else by Borůvka's rounds on the pool.
  KeyedForest joinAlong(std::vector<std::vector<KeyedEdge>>& lists, std::size_t count,
                        std::uint32_t* tree) {
    std::size_t edges = 0;
    for (const std::vector<KeyedEdge>& list : lists) edges += list.size();
    if (edges < schedule_.lightOneThreadBelow) {
      for (std::size_t w = 1; w < lists.size(); ++w) {
        lists[0].insert(lists[0].end(), lists[w].begin(), lists[w].end());
      }
      return keyedKruskal(lists[0], static_cast<std::uint32_t>(count), tree);
    }
    // The round's links and words are free between rounds, and the words
    // are clear, as the next round needs them.
    return keyedBoruvka(lists, static_cast<std::uint32_t>(count), tree, pool_, parent_.data(),
                        best_.data());
  }

  // The last step once few components are left, in place of the rounds
  // their halving would take, each a scan of all live entries: one scan
  // gathers the lightest edge between each two components in a matrix per
  // worker, and Prim's algorithm on the lightest of them finishes.
  template <Round kRound>
  std::int64_t finishDense(std::size_t count) {
    const std::size_t cells = count * count;
    // On huge pages from 256 KiB: on small ones every worker's first reads
    // and writes of its cells faulted each page twice (the zero page, then a
    // copy), all of them under one page-table lock. On 15 CPUs the last step
    // of 10M records on 700 vertices (some 175 components left, 1.8 MB of
    // matrices) then took 25.6 ms against 2.2 (medians of 7, interleaved),
    // and on 4473 vertices 45.6 ms against 17.9.
    PodArray<std::uint32_t> matrices =
        PodArray<std::uint32_t>::zeroed(pool_.size() * cells, hugepages::kPage / 8);
    parallelFor(pool_, blocks_.size(), 1, [&](std::size_t begin, std::size_t end, unsigned worker) {
      std::uint32_t* matrix = matrices.data() + worker * cells;
      for (std::size_t p = begin; p < end; ++p) {
        forEachCrossing<kRound>(
            blocks_[p], [](EdgeBuckets::Entry) { return true; },
            [&](std::uint32_t source, std::uint32_t target, EdgeBuckets::Entry entry) {
              std::uint32_t& cell = source < target ? matrix[std::size_t{source} * count + target]
                                                    : matrix[std::size_t{target} * count + source];
              cell = std::max(cell, lightness(entry.weight));
            });
      }
    });
    forEachComponent(count, [&](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t w = 1; w < pool_.size(); ++w) {
        const std::uint32_t* other = matrices.data() + w * cells;
        for (std::size_t i = begin * count; i < end * count; ++i) {
          matrices[i] = std::max(matrices[i], other[i]);
        }
      }
    });
    return densePrim(matrices.data(), count);
  }

  EdgeBuckets& edges_;
  ThreadPool& pool_;
  BoruvkaSchedule schedule_;
  std::vector<RowBlock> blocks_;
  std::vector<WorkerTotal> totals_;
  // Once flattened: the live edges, in stretches that the scans take as
  // units, each compacted to its front.
  PodArray<KeyedEdge> flatStore_;
  std::vector<EdgeStretch> flatStretches_;
  // Per vertex: the label of its row's component in the round.
  PodArray<std::uint32_t> rowLabel_;
  // Per component of the round: its link, its lightest edge, and its number
  // in the next round.
  PodArray<std::uint32_t> parent_;
  PodArray<std::uint64_t> best_;
  PodArray<std::uint32_t> renumber_;
};

}  // namespace

std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool) {
  return boruvkaTotal(std::move(edges), pool, BoruvkaSchedule{});
}

std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool, const BoruvkaSchedule& schedule) {
  EdgeBuckets consumed = std::move(edges);  // freed on return, however it returns
  const std::int64_t total = Boruvka(consumed, pool, schedule).total();
  releaseBuckets(consumed, pool);
  return total;
}

}  // namespace mstweight
