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
    rowLabel_ = PodArray<std::uint32_t>::zeroed(vertexCount);
    parent_ = PodArray<std::uint32_t>::zeroed(vertexCount);
    best_ = PodArray<std::uint64_t>::zeroed(vertexCount);
    // From the second round on there are at most half as many components.
    renumber_ = PodArray<std::uint32_t>::zeroed(vertexCount / 2 + 1);
    TRACE(double t0 = traceNow();)
    initialise();
    TRACE(std::fprintf(stderr, "init %.3f\n", traceNow() - t0);)
    std::size_t count = vertexCount;  // components of the round
    for (std::size_t round = 0;; ++round) {
      TRACE(double a = traceNow(); std::size_t live = 0;
            for (const Piece& p : pieces_) live += p.liveEnd - p.begin;)
      if (round == 0) {
        scan<Round::first>();
      } else if (round == 1) {
        scan<Round::second>();
      } else {
        scan<Round::later>();
      }
      TRACE(double b = traceNow();)
      hook(count);
      TRACE(double c = traceNow();)
      // The first round's components are the vertices: their new labels are
      // those of the rows.
      std::uint32_t* labels = round == 0 ? rowLabel_.data() : renumber_.data();
      const std::size_t next = numberRoots(count, labels);
      TRACE(double d = traceNow();)
      relabel(count, next, labels);
      TRACE(double e = traceNow(); std::fprintf(stderr, "round %zu comps %zu live %zu pieces %zu | scan %.3f hook %.3f roots %.3f relabel %.3f\n", round, count, live, pieces_.size(), b - a, c - b, d - c, e - d);)
      // Both ends of an edge left would be among the next round's components.
      if (next <= 1) break;
      count = next;
    }
    std::int64_t sum = 0;
    for (const WorkerTotal& total : totals_) sum += total.value;
    return sum;
  }

 private:
  // The first round's components are the vertices, and the second round's
  // labels are the rows' own.
  enum class Round { first, second, later };

  template <class Body>
  void forEachComponent(std::size_t count, Body&& body) {
    parallelFor(pool_, count, std::max<std::size_t>(4096, grainFor(pool_, count)), body);
  }

  // Each worker touches its own part of the fresh arrays first, which spreads
  // the page faults.
  void initialise() {
    forEachComponent(edges_.vertexCount, [this](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t v = begin; v < end; ++v) {
        parent_[v] = static_cast<std::uint32_t>(v);
        best_[v] = kNoEdge;
      }
    });
  }

  template <Round kRound>
  void scan() {
    parallelFor(pool_, pieces_.size(), 1, [this](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t p = begin; p < end; ++p) scanPiece<kRound>(pieces_[p]);
    });
    // Nothing joins before the first hook, so the first scan drops nothing.
    if (kRound != Round::first) {
      std::erase_if(pieces_, [](const Piece& p) { return p.liveEnd == p.begin; });
    }
  }

  template <Round kRound>
  void scanPiece(Piece& piece) {
    EdgeBuckets::Bucket& bucket = edges_.buckets[piece.bucket];
    std::uint32_t* offsets = bucket.offsets.data();
    EdgeBuckets::Entry* entries = bucket.entries.data();
    const std::uint32_t* labels = kRound == Round::second ? rowLabel_.data() : renumber_.data();
    std::uint32_t write = piece.begin;
    const std::uint32_t pieceEnd = piece.liveEnd;
    for (std::uint32_t row = piece.firstRow; row < piece.endRow; ++row) {
      const std::uint32_t begin = offsets[row];
      const std::uint32_t end = row + 1 < piece.endRow ? offsets[row + 1] : piece.liveEnd;
      if constexpr (kRound != Round::first) offsets[row] = write;
      if (begin == end) continue;
      const std::uint32_t vertex = bucket.firstVertex + row;
      std::uint32_t source = vertex;
      if constexpr (kRound == Round::second) source = rowLabel_[vertex];
      if constexpr (kRound == Round::later) source = rowLabel_[vertex] = labels[rowLabel_[vertex]];
      std::uint64_t lightest = kNoEdge;
      for (std::uint32_t i = begin; i < end; ++i) {
        const EdgeBuckets::Entry entry = entries[i];
#ifdef PF1
        if (i + PF1 < pieceEnd) {
          if constexpr (kRound == Round::first) {
            __builtin_prefetch(&best_[entries[i + PF1].neighbour], 1);
          } else {
            __builtin_prefetch(&labels[entries[i + PF1].neighbour]);
#ifdef PF2
            if (i + PF2 < pieceEnd) __builtin_prefetch(&best_[labels[entries[i + PF2].neighbour]], 1);
#endif
          }
        }
#endif
        std::uint32_t target = entry.neighbour;
        if constexpr (kRound != Round::first) {
          target = labels[target];
          if (target == source) continue;  // internal now: dropped
          entries[write++] = {target, entry.weight};
        }
        lightest = std::min(lightest, pack(entry.weight, target));
        writeMin(best_[target], pack(entry.weight, source));
      }
      // One offer a row for the source's side.
      if (lightest != kNoEdge) writeMin(best_[source], lightest);
    }
    if constexpr (kRound != Round::first) piece.liveEnd = write;
  }

  void hook(std::size_t count) {
    forEachComponent(count, [this](std::size_t begin, std::size_t end, unsigned worker) {
      std::int64_t sum = 0;
      for (std::size_t c = begin; c < end; ++c) {
        const std::uint64_t word = best_[c];
        if (word == kNoEdge) continue;
        const std::uint32_t other = otherOf(word);
        // Two components that chose each other chose one edge: the smaller
        // stays root, the other takes the edge.
        if (c < other && otherOf(best_[other]) == c) continue;
        parent_[c] = other;
        sum += weightOf(word);
      }
      totals_[worker].value += sum;
    });
  }

  // Points every component that hooked at its root, and numbers the roots
  // that had an edge from 0, in `labels`: the next round's components.
  // Returns how many there are.
  std::size_t numberRoots(std::size_t count, std::uint32_t* labels) {
    std::atomic<std::uint32_t> numbered{0};
    forEachComponent(count, [&](std::size_t begin, std::size_t end, unsigned) {
      std::array<std::uint32_t, 256> roots{};
      std::size_t held = 0;
      const auto flush = [&] {
        const std::uint32_t first = numbered.fetch_add(static_cast<std::uint32_t>(held), kRelaxed);
        for (std::size_t j = 0; j < held; ++j) labels[roots[j]] = first + static_cast<std::uint32_t>(j);
        held = 0;
      };
      for (std::size_t i = begin; i < end; ++i) {
        const auto c = static_cast<std::uint32_t>(i);
        if (best_[c] == kNoEdge) continue;  // no edge left: final
        const std::uint32_t root = findRoot(c);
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

  // Gives every component that hooked its root's new label, and readies the
  // first `next` words and links for the next round.
  void relabel(std::size_t count, std::size_t next, std::uint32_t* labels) {
    forEachComponent(count, [&](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t c = begin; c < end; ++c) {
        if (best_[c] != kNoEdge && parent_[c] != c) labels[c] = labels[parent_[c]];
        if (c < next) {
          best_[c] = kNoEdge;
          parent_[c] = static_cast<std::uint32_t>(c);
        }
      }
    });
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
  // Per vertex: the component of its row, in the numbering of the round.
  PodArray<std::uint32_t> rowLabel_;
  // Per component of the round: its hook, its lightest edge, and its label in
  // the next round.
  PodArray<std::uint32_t> parent_;
  PodArray<std::uint64_t> best_;
  PodArray<std::uint32_t> renumber_;
};

}  // namespace

std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool) {
  EdgeBuckets consumed = std::move(edges);  // freed on return, however it returns
  return Boruvka(consumed, pool).total();
}

}  // namespace mstweight
