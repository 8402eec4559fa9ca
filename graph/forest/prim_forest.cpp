#include "graph/forest/prim_forest.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "graph/forest/bucket_frontier.hpp"
#include "graph/forest/prim_queue.hpp"
#include "graph/forest/weight_order.hpp"
#include "graph/records/edge.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

namespace {

// The least and greatest weight of a sample of the entries, spread evenly.
std::pair<std::int32_t, std::int32_t> sampledWeightRange(const Adjacency& adjacency) {
  constexpr std::size_t kSamples = 1024;
  const std::size_t count = adjacency.entries.size();
  if (count == 0) return {0, 0};
  const std::size_t stride = count > kSamples ? count / kSamples : 1;
  std::int32_t low = adjacency.entries[0].weight;
  std::int32_t high = low;
  for (std::size_t i = 0; i < count; i += stride) {
    low = std::min(low, adjacency.entries[i].weight);
    high = std::max(high, adjacency.entries[i].weight);
  }
  return {low, high};
}

// How the frontier spreads its keys, from a sample of the weights.
struct FrontierPlan {
  std::uint32_t lowKey;
  std::uint32_t highKey;
  std::uint32_t bucketBits;
};

FrontierPlan planFrontier(const Adjacency& adjacency, std::uint32_t vertexCount,
                          FrontierLimits limits) {
  const auto [low, high] = sampledWeightRange(adjacency);
  const std::uint32_t lowKey = orderedKey(low);
  const std::uint32_t highKey = orderedKey(high);
  // One bucket per key of a narrow range, with the two outer ones.
  const auto forRange =
      static_cast<std::uint32_t>(std::bit_width(std::uint64_t{highKey} - lowKey + 2));
  // Otherwise 2^10 buckets up to 2^21 vertices, 2^13 from 2^24: at 10M
  // vertices with any int32 weights, 2^13 took 0.75x the time of the indexed
  // heap and 2^16 0.84x (bucket ends scattered over more cache lines); at
  // 200k vertices 2^8 to 2^12 were alike, 2^16 40% slower.
  const std::uint32_t forGraph = std::clamp(std::bit_width(vertexCount), 21U, 24U) - 11;
  const std::uint32_t wanted =
      limits.bucketBits != 0 ? limits.bucketBits : std::min(forRange, forGraph);
  const std::uint32_t bits = std::clamp(wanted, 2U, BucketFrontier::kMaxBucketBits);
  return {lowKey, highKey, bits};
}

// Lazy Prim: each improvement of a vertex's key queues a new entry, and the
// entries of vertices already taken are skipped as they come out.
//
// A vertex's key and the start of its adjacency share one record (the end
// is the next record's start), so taking a vertex costs one miss less than
// reading the adjacency offsets; `Index` is 32 bits whenever the entries
// allow it, so a record is 8 bytes.
//
// Memory: the records, a taken bit a vertex, and the frontier, which holds
// at most compactAt_ (2 a vertex) entries of 8 bytes: once it has more,
// stale ones are dropped. The adjacency offsets are freed when the adjacency
// is consumed. On the generator's model at 10M vertices/50M records the
// frontier peaks at 1.63 entries a vertex (130 MB) and never compacts: 21
// bytes a vertex beside the entries in all, where the indexed heap and the
// offsets it reads take 24; 24 at worst.
template <class Index>
class LazyPrim {
 public:
  LazyPrim(const Adjacency& adjacency, std::uint32_t vertexCount, FrontierLimits limits,
           FrontierPlan plan)
      : entries_(adjacency.entries.data()),
        vertexCount_(vertexCount),
        taken_(PodArray<std::uint64_t>::zeroed((std::size_t{vertexCount} + 63) / 64)),
        frontier_(plan.lowKey, plan.highKey, plan.bucketBits),
        compactAt_(limits.compactAt != 0 ? limits.compactAt : 2 * std::size_t{vertexCount} + 1024) {
    records_.resize(std::size_t{vertexCount} + 1);
    std::uint64_t end = 0;
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
      const std::uint64_t begin = adjacency.neighboursBegin(v);
      contiguous_ = contiguous_ && (v == 0 || begin == end);
      records_[v] = {kNoEdgeWeight, static_cast<Index>(begin)};
      end = adjacency.neighboursEnd(v);
    }
    records_[vertexCount] = {kNoEdgeWeight, static_cast<Index>(end)};
  }

  // Whether each vertex's entries end where the next one's begin, as the
  // records assume; otherwise total() must not be called.
  [[nodiscard]] bool contiguous() const { return contiguous_; }

  std::int64_t total() {
    std::int64_t total = 0;
    // Each untaken vertex, in id order, roots the next tree of the forest once
    // the previous tree can grow no further.
    for (std::uint32_t startVertex = 0; startVertex < vertexCount_; ++startVertex) {
      if (isTaken(startVertex)) continue;
      take(startVertex);
      while (!frontier_.empty()) {
        const BucketFrontier::Entry best = frontier_.pop();
        if (isTaken(best.vertex)) continue;  // superseded by a lighter entry
        total += weightOfKey(best.key);
        take(best.vertex);
      }
    }
    return total;
  }

 private:
  struct Record {
    std::int32_t key;
    Index begin;
  };

  [[nodiscard]] bool isTaken(std::uint32_t v) const {
    return (taken_[v / 64] >> (v % 64) & 1) != 0;
  }

  void take(std::uint32_t vertex) {
    taken_[vertex / 64] |= std::uint64_t{1} << (vertex % 64);
    const Adjacency::Entry* first = entries_ + records_[vertex].begin;
    const Adjacency::Entry* last = entries_ + records_[vertex + 1].begin;
    for (const Adjacency::Entry* entry = first; entry != last; ++entry) {
      if (!isTaken(entry->neighbour)) __builtin_prefetch(&records_[entry->neighbour]);
    }
    // The next vertex to come out is most often known already: start fetching
    // its adjacency, and the records of the two after it, while this one's
    // neighbours are relaxed.
    std::size_t ahead = 0;
    frontier_.peek(3, [this, &ahead](BucketFrontier::Entry next) {
      if (isTaken(next.vertex)) return false;
      if (ahead++ == 0) {
        __builtin_prefetch(entries_ + records_[next.vertex].begin);
      } else {
        __builtin_prefetch(&records_[next.vertex]);
      }
      return true;
    });
    std::uint32_t bound = frontier_.lowerBound();
    for (const Adjacency::Entry* entry = first; entry != last; ++entry) {
      const auto [neighbour, weight] = *entry;
      if (isTaken(neighbour)) continue;
      Record& record = records_[neighbour];
      if (weight >= record.key) continue;
      record.key = weight;
      const std::uint32_t key = orderedKey(weight);
      // Lighter than all that is queued: this neighbour comes out next.
      if (key < bound) {
        bound = key;
        __builtin_prefetch(entries_ + record.begin);
      }
      frontier_.push({key, neighbour});
    }
    if (frontier_.size() > compactAt_) dropStale();
  }

  // Keeps one entry per queued vertex, so the frontier never holds more than
  // compactAt_ entries, whatever the number of improvements.
  void dropStale() {
    frontier_.compact([this](BucketFrontier::Entry entry) {
      return !isTaken(entry.vertex) && records_[entry.vertex].key == weightOfKey(entry.key);
    });
    compactAt_ = std::max(compactAt_, 2 * frontier_.size());
  }

  const Adjacency::Entry* entries_;
  std::uint32_t vertexCount_;
  PodArray<Record> records_;
  PodArray<std::uint64_t> taken_;
  BucketFrontier frontier_;
  std::size_t compactAt_;
  bool contiguous_ = true;
};

// The eager alternative: an indexed heap that lowers a queued vertex's key in
// place, so every vertex is queued once.
std::int64_t indexedHeapTotal(const Adjacency& adjacency, std::uint32_t vertexCount) {
  PrimQueue queue(vertexCount);
  std::int64_t total = 0;
  for (std::uint32_t startVertex = 0; startVertex < vertexCount; ++startVertex) {
    if (queue.taken(startVertex)) continue;
    queue.lower(startVertex, 0);
    while (!queue.empty()) {
      const PrimQueue::Node best = queue.takeMin();
      total += best.key;
      const std::uint32_t bestVertex = best.vertex;
      const std::uint64_t begin = adjacency.neighboursBegin(bestVertex);
      const std::uint64_t end = adjacency.neighboursEnd(bestVertex);
      for (std::uint64_t i = begin; i < end; ++i) queue.prefetch(adjacency.entries[i].neighbour);
      // The vertex now on top is most often the next one taken.
      if (!queue.empty()) {
        __builtin_prefetch(adjacency.entries.data() + adjacency.neighboursBegin(queue.top()));
      }
      for (std::uint64_t i = begin; i < end; ++i) {
        const auto [adjacentVertex, weight] = adjacency.entries[i];
        queue.lower(adjacentVertex, weight);
      }
    }
  }
  return total;
}

// `consumed`, when given, is `adjacency` itself, freed but for its entries
// as soon as the records are built.
template <class Index>
std::int64_t lazyPrimTotal(const Adjacency& adjacency, std::uint32_t vertexCount,
                           FrontierLimits limits, FrontierPlan plan, Adjacency* consumed) {
  LazyPrim<Index> prim(adjacency, vertexCount, limits, plan);
  // An adjacency with gaps between vertices is still read right by the heap.
  if (!prim.contiguous()) return indexedHeapTotal(adjacency, vertexCount);
  if (consumed == nullptr) return prim.total();
  // The entries stay where they are, so the records still point into them.
  const PodArray<Adjacency::Entry> entries = std::move(consumed->entries);
  *consumed = Adjacency{};
  return prim.total();
}

// Below this many vertices the graph is close to cache-resident and the
// indexed heap, which queues each vertex once, is as fast or faster. Prim
// alone (bench/prim_kernels, 9 to 21 interleaved rounds), the lazy
// frontier's time against the heap's: weights 1..1000, uniform 100k
// vertices/500k records 0.98x, 120k/1M 1.04x, R-MAT 120k/1M 1.08x and
// 1.09x, uniform 200k/1M 0.74x to 0.79x, R-MAT 230k/2M 1.04x, 472k/5M 0.81x
// to 0.85x; any int32, 50k/250k 1.16x, 100k and 130k 0.98x and 1.00x, 200k
// 0.83x to 0.92x.
constexpr std::uint32_t kIndexedHeapBelow = std::uint32_t{1} << 17;

std::int64_t run(const Adjacency& adjacency, std::uint32_t vertexCount, FrontierLimits limits,
                 Adjacency* consumed) {
  const FrontierPlan plan = planFrontier(adjacency, vertexCount, limits);
  const bool indexedHeap = limits.kernel == PrimKernel::indexedHeap ||
                           (limits.kernel == PrimKernel::chosen && vertexCount < kIndexedHeapBelow);
  if (indexedHeap) return indexedHeapTotal(adjacency, vertexCount);
  if (adjacency.entries.size() <= std::numeric_limits<std::uint32_t>::max() &&
      !limits.wideOffsets) {
    return lazyPrimTotal<std::uint32_t>(adjacency, vertexCount, limits, plan, consumed);
  }
  return lazyPrimTotal<std::uint64_t>(adjacency, vertexCount, limits, plan, consumed);
}

}  // namespace

std::int64_t primTotal(const Adjacency& adjacency, std::uint32_t vertexCount,
                       FrontierLimits limits) {
  return run(adjacency, vertexCount, limits, nullptr);
}

std::int64_t primTotal(const Adjacency& adjacency, std::uint32_t vertexCount) {
  return run(adjacency, vertexCount, FrontierLimits{}, nullptr);
}

std::int64_t primTotal(Adjacency&& adjacency, std::uint32_t vertexCount) {
  return run(adjacency, vertexCount, FrontierLimits{}, &adjacency);
}

}  // namespace mstweight
