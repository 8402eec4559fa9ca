#include "graph/boruvka_forest.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

#include "graph/pod_array.hpp"
#ifdef BORUVKA_TRACE
#include <chrono>
#include <cstdio>
static double traceNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
#define TRACE(x) x
#else
#define TRACE(x)
#endif
#include "parallel/parallel_for.hpp"

namespace mstweight {

namespace {

// A component is named by its root, a vertex id; parent_ links every id
// towards its root, and a root to itself.
//
// Each round has three phases, one pool run each:
//  - scan: every live entry is relabelled to the components of its two ends;
//    an entry whose ends are in one component is dropped (each piece of a
//    bucket is compacted in place), the others offer their edge to both
//    components' lightest-edge words;
//  - hook: every component with an edge points its root at the other end;
//  - jump: every component that hooked points straight at its new root, and
//    the roots that had an edge make the next round's list.
//
// Between rounds, the neighbour of every live entry, and parent_ of the
// source of every row with live entries, is a component of the round just
// ended, whose parent_ is its new root after the jump: one lookup gives the
// current component of either end.

// A component's lightest edge as one word: the weight biased to unsigned in
// the high half, the component at the other end in the low half. For any one
// component, ordering its words orders its edges by (weight, smaller
// component, larger component), one strict order over the round's edges up
// to parallel edges of equal weight between the same two components, which
// are interchangeable. So the chosen edges close no cycle but where two
// components choose each other, which the hook settles.
constexpr std::uint64_t kNoEdge = ~std::uint64_t{0};  // weight 2147483647 is never stored
constexpr std::uint32_t kSignBit = 0x80000000U;

std::uint64_t pack(std::int32_t weight, std::uint32_t other) {
  return std::uint64_t{static_cast<std::uint32_t>(weight) ^ kSignBit} << 32 | other;
}

std::int32_t weightOf(std::uint64_t word) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32) ^ kSignBit);
}

std::uint32_t otherOf(std::uint64_t word) { return static_cast<std::uint32_t>(word); }

constexpr auto kRelaxed = std::memory_order_relaxed;
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);

// Lowers `word` to `value` if that is smaller. Most offers lose: reading
// first keeps the line shared instead of taking it exclusive for a CAS.
void writeMin(std::uint64_t& word, std::uint64_t value) {
  std::atomic_ref<std::uint64_t> ref(word);
  std::uint64_t current = ref.load(kRelaxed);
  while (value < current && !ref.compare_exchange_weak(current, value, kRelaxed)) {
  }
}

// Rows [firstRow, endRow) of one bucket, the unit of work of the scan. Its
// entries stay within the range it started with, compacted to the front: each
// row ends where the next begins, the last one at liveEnd.
struct Piece {
  std::uint32_t bucket;
  std::uint32_t firstRow;
  std::uint32_t endRow;
  std::uint32_t begin;
  std::uint32_t liveEnd;
};

// Cuts each bucket into pieces of about `target` entries, at row bounds.
std::vector<Piece> cutIntoPieces(const EdgeBuckets& edges, std::size_t target) {
  std::vector<Piece> pieces;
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
        pieces.push_back(
            {static_cast<std::uint32_t>(b), row, endRow, offsets[row], offsets[endRow]});
      }
      row = endRow;
    }
  }
  return pieces;
}

struct alignas(64) WorkerTotal {  // a cache line each, so workers never share one
  std::int64_t value = 0;
};

class Boruvka {
 public:
  Boruvka(EdgeBuckets& edges, ThreadPool& pool) : edges_(edges), pool_(pool) {
    std::size_t entries = 0;
    for (const EdgeBuckets::Bucket& bucket : edges.buckets) entries += bucket.entries.size();
    // Some 16 pieces a worker for balance, and no smaller than a few pages.
    const std::size_t target =
        std::clamp<std::size_t>(entries / (16 * std::size_t{pool.size()}), 1024, 65536);
    pieces_ = cutIntoPieces(edges, target);
    totals_.resize(pool.size());
  }

  std::int64_t total() {
    if (pieces_.empty()) return 0;
    const std::uint32_t vertexCount = edges_.vertexCount;
    parent_ = PodArray<std::uint32_t>::zeroed(vertexCount);
    best_ = PodArray<std::uint64_t>::zeroed(vertexCount);
    // At most half the components that have an edge remain roots after a
    // round, so the lists alternate between a half and a quarter of the ids.
    PodArray<std::uint32_t> lists[2] = {
        PodArray<std::uint32_t>::zeroed(vertexCount / 2 + 1),
        PodArray<std::uint32_t>::zeroed(vertexCount / 4 + 1),
    };
    TRACE(double t0 = traceNow();)
    initialise();
    TRACE(std::fprintf(stderr, "init %.3f\n", traceNow() - t0);)
    const std::uint32_t* active = nullptr;  // the first round's list: every id
    std::size_t activeCount = vertexCount;
    for (std::size_t round = 0;; ++round) {
      TRACE(double a = traceNow(); std::size_t live = 0;
            for (const Piece& p : pieces_) live += p.liveEnd - p.begin;
            const std::size_t comps = activeCount;)
      if (round == 0) {
        scan<true>();
      } else {
        scan<false>();
      }
      TRACE(double b = traceNow();)
      hook(active, activeCount);
      TRACE(double c = traceNow();)
      std::uint32_t* next = lists[round % 2].data();
      activeCount = jump(active, activeCount, next);
      TRACE(double d = traceNow(); std::fprintf(stderr, "round %zu comps %zu live %zu pieces %zu | scan %.3f hook %.3f jump %.3f\n", round, comps, live, pieces_.size(), b - a, c - b, d - c);)
      // The other end of any edge left would be a root in the list too.
      if (activeCount <= 1) break;
      active = next;
    }
    std::int64_t sum = 0;
    for (const WorkerTotal& total : totals_) sum += total.value;
    return sum;
  }

 private:
  [[nodiscard]] std::size_t grain(std::size_t count) const {
    return std::max<std::size_t>(4096, grainFor(pool_, count));
  }

  // Each worker touches its own part of the fresh arrays first, which spreads
  // the page faults.
  void initialise() {
    const std::size_t count = edges_.vertexCount;
    parallelFor(pool_, count, std::max<std::size_t>(std::size_t{1} << 16, grainFor(pool_, count)),
                [this](std::size_t begin, std::size_t end, unsigned) {
                  for (std::size_t v = begin; v < end; ++v) {
                    parent_[v] = static_cast<std::uint32_t>(v);
                    best_[v] = kNoEdge;
                  }
                });
  }

  template <bool kFirstRound>
  void scan() {
    parallelFor(pool_, pieces_.size(), 1, [this](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t p = begin; p < end; ++p) scanPiece<kFirstRound>(pieces_[p]);
    });
    // Nothing joins before the first hook, so the first scan drops nothing.
    if (!kFirstRound) std::erase_if(pieces_, [](const Piece& p) { return p.liveEnd == p.begin; });
  }

  template <bool kFirstRound>
  void scanPiece(Piece& piece) {
    EdgeBuckets::Bucket& bucket = edges_.buckets[piece.bucket];
    std::uint32_t* offsets = bucket.offsets.data();
    EdgeBuckets::Entry* entries = bucket.entries.data();
    std::uint32_t write = piece.begin;
    for (std::uint32_t row = piece.firstRow; row < piece.endRow; ++row) {
      const std::uint32_t begin = offsets[row];
      const std::uint32_t end = row + 1 < piece.endRow ? offsets[row + 1] : piece.liveEnd;
      if constexpr (!kFirstRound) offsets[row] = write;
      if (begin == end) continue;
      std::uint32_t source = bucket.firstVertex + row;
      if constexpr (!kFirstRound) source = currentComponent(source);
      std::uint64_t lightest = kNoEdge;
      for (std::uint32_t i = begin; i < end; ++i) {
        const EdgeBuckets::Entry entry = entries[i];
        std::uint32_t target = entry.neighbour;
        if constexpr (!kFirstRound) {
          target = parent_[target];
          if (target == source) continue;  // internal now: dropped
          if (write != i || target != entry.neighbour) entries[write] = {target, entry.weight};
          ++write;
        }
        lightest = std::min(lightest, pack(entry.weight, target));
        writeMin(best_[target], pack(entry.weight, source));
      }
      // One offer a row for the source's side.
      if (lightest != kNoEdge) writeMin(best_[source], lightest);
    }
    if constexpr (!kFirstRound) piece.liveEnd = write;
  }

  // The component of a row's source, which the row's vertex records for the
  // next round. Only ids that are no longer roots are written, and no other
  // worker reads those during a scan.
  std::uint32_t currentComponent(std::uint32_t vertex) {
    const std::uint32_t last = parent_[vertex];
    const std::uint32_t now = parent_[last];
    if (now != last) parent_[vertex] = now;
    return now;
  }

  void hook(const std::uint32_t* active, std::size_t activeCount) {
    parallelFor(pool_, activeCount, grain(activeCount),
                [&](std::size_t begin, std::size_t end, unsigned worker) {
                  std::int64_t sum = 0;
                  for (std::size_t i = begin; i < end; ++i) {
                    const auto c =
                        active != nullptr ? active[i] : static_cast<std::uint32_t>(i);
                    const std::uint64_t word = best_[c];
                    if (word == kNoEdge) continue;
                    const std::uint32_t other = otherOf(word);
                    // Two components that chose each other chose one edge:
                    // the smaller stays root, the other takes the edge.
                    if (c < other && otherOf(best_[other]) == c) continue;
                    parent_[c] = other;
                    sum += weightOf(word);
                  }
                  totals_[worker].value += sum;
                });
  }

  // Points every component that hooked at its root; writes the roots that had
  // an edge to `next`, in any order, and returns how many.
  std::size_t jump(const std::uint32_t* active, std::size_t activeCount, std::uint32_t* next) {
    std::atomic<std::size_t> kept{0};
    parallelFor(pool_, activeCount, grain(activeCount),
                [&](std::size_t begin, std::size_t end, unsigned) {
                  std::array<std::uint32_t, 256> local{};
                  std::size_t count = 0;
                  const auto flush = [&] {
                    const std::size_t at = kept.fetch_add(count, kRelaxed);
                    std::copy_n(local.data(), count, next + at);
                    count = 0;
                  };
                  for (std::size_t i = begin; i < end; ++i) {
                    const auto c =
                        active != nullptr ? active[i] : static_cast<std::uint32_t>(i);
                    if (best_[c] == kNoEdge) continue;  // no edge left: final
                    const std::uint32_t root = findRoot(c);
                    if (root != c) {
                      std::atomic_ref(parent_[c]).store(root, kRelaxed);
                      continue;
                    }
                    best_[c] = kNoEdge;
                    local[count++] = c;
                    if (count == local.size()) flush();
                  }
                  if (count != 0) flush();
                });
    return kept.load(kRelaxed);
  }

  // Follows the hooks from c to its root, halving the path as it goes. Other
  // workers halve the same paths at once, but every link written points at an
  // ancestor, so any link read leads to the root.
  std::uint32_t findRoot(std::uint32_t c) {
    std::uint32_t x = c;
    std::uint32_t up = std::atomic_ref(parent_[x]).load(kRelaxed);
    while (up != x) {
      const std::uint32_t above = std::atomic_ref(parent_[up]).load(kRelaxed);
      if (above != up) std::atomic_ref(parent_[x]).store(above, kRelaxed);
      x = above;
      up = std::atomic_ref(parent_[x]).load(kRelaxed);
    }
    return x;
  }

  EdgeBuckets& edges_;
  ThreadPool& pool_;
  std::vector<Piece> pieces_;
  std::vector<WorkerTotal> totals_;
  PodArray<std::uint32_t> parent_;
  PodArray<std::uint64_t> best_;
};

}  // namespace

std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool) {
  EdgeBuckets consumed = std::move(edges);  // freed on return, however it returns
  return Boruvka(consumed, pool).total();
}

}  // namespace mstweight
