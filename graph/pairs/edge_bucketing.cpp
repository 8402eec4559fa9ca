#include "graph/pairs/edge_bucketing.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "graph/pairs/keep_last.hpp"
#include "memory/pod_array.hpp"
#include "parallel/parallel_for.hpp"

namespace mstweight {

namespace {

// Records a worker scatters as one unit: its counts are one row of the
// prefix sum.
constexpr std::size_t kUnitRecords = std::size_t{1} << 20;

// Entries of a bucket's scratch that a worker keeps for the next bucket
// (8 MiB).
constexpr std::size_t kLargestKeptScratch = std::size_t{1} << 20;

// 2^14 source ids a bucket, fewer on small graphs so that every worker gets
// several buckets; a bucket's sort then stays in the cache (at five pairs a
// vertex, some 650 KiB).
unsigned defaultBucketBits(std::uint32_t vertexCount, unsigned workers) {
  unsigned bits = 14;
  while (bits > 6 && (std::size_t{vertexCount} >> bits) < 8 * std::size_t{workers}) --bits;
  return bits;
}

struct Unit {
  const Edge* edges;
  std::size_t count;
  std::size_t owner;  // index into the owners
  std::size_t begin;  // in the owner's array
};

// Gives an owner's records back from its front as its units are scattered.
struct OwnerFront {
  PodArray<Edge>* owner;
  std::vector<std::size_t> units;  // its units, by position in its array
  std::size_t next = 0;            // the first of them not yet scattered
  std::size_t released = 0;
};

}  // namespace

EdgeBuckets bucketEdges(std::span<const EdgeRun> runs, std::uint32_t vertexCount, ThreadPool& pool,
                        const std::function<void()>& scattered, unsigned bucketBits) {
  const unsigned bits = bucketBits != 0 ? bucketBits : defaultBucketBits(vertexCount, pool.size());
  const std::size_t buckets = (std::size_t{vertexCount} + (std::size_t{1} << bits) - 1) >> bits;
  EdgeBuckets result;
  result.vertexCount = vertexCount;
  result.buckets.resize(buckets);
  if (buckets == 0) {
    scattered();
    return result;
  }

  std::vector<Unit> units;
  std::vector<OwnerFront> fronts;
  std::size_t total = 0;
  for (const EdgeRun& run : runs) {
    std::size_t owner = 0;
    while (owner < fronts.size() && fronts[owner].owner != run.owner) ++owner;
    if (owner == fronts.size()) fronts.push_back({run.owner, {}});
    for (std::size_t at = 0; at < run.count; at += kUnitRecords) {
      fronts[owner].units.push_back(units.size());
      units.push_back({run.owner->data() + run.begin + at, std::min(kUnitRecords, run.count - at),
                       owner, run.begin + at});
    }
    total += run.count;
  }
  for (OwnerFront& front : fronts) {
    std::sort(front.units.begin(), front.units.end(),
              [&units](std::size_t a, std::size_t b) { return units[a].begin < units[b].begin; });
  }
  std::vector<bool> unitScattered(units.size(), false);
  std::mutex frontMutex;
  const auto markScattered = [&](std::size_t u) {
    const std::lock_guard lock(frontMutex);
    unitScattered[u] = true;
    OwnerFront& front = fronts[units[u].owner];
    while (front.next < front.units.size() && unitScattered[front.units[front.next]]) ++front.next;
    const std::size_t upTo = front.next < front.units.size() ? units[front.units[front.next]].begin
                                                             : front.owner->size();
    front.released = front.owner->discard(front.released, upTo);
  };

  // Counts per unit and bucket, then each unit's first place in each bucket:
  // bucket-major, units in input order.
  PodArray<std::uint64_t> places = PodArray<std::uint64_t>::zeroed(units.size() * buckets);
  parallelFor(pool, units.size(), 1, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t u = first; u < last; ++u) {
      std::uint64_t* counts = places.data() + u * buckets;
      for (std::size_t i = 0; i < units[u].count; ++i) ++counts[units[u].edges[i].first >> bits];
    }
  });
  PodArray<std::uint64_t> bucketStarts;
  bucketStarts.resize(buckets + 1);
  std::uint64_t running = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    bucketStarts[b] = running;
    for (std::size_t u = 0; u < units.size(); ++u) {
      const std::uint64_t count = places[u * buckets + b];
      places[u * buckets + b] = running;
      running += count;
    }
  }
  bucketStarts[buckets] = running;

  PodArray<EdgeBuckets::Entry> targets;
  targets.resize(total);
  PodArray<std::uint16_t> sources;
  sources.resize(total);
  const std::uint32_t lowMask = (std::uint32_t{1} << bits) - 1;
  parallelFor(pool, units.size(), 1, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t u = first; u < last; ++u) {
      std::uint64_t* cursors = places.data() + u * buckets;
      for (std::size_t i = 0; i < units[u].count; ++i) {
        const Edge edge = units[u].edges[i];
        const std::uint64_t at = cursors[edge.first >> bits]++;
        targets[at] = {edge.second, edge.weight};
        sources[at] = static_cast<std::uint16_t>(edge.first & lowMask);
      }
      markScattered(u);
    }
  });
  places = PodArray<std::uint64_t>();
  units.clear();
  scattered();

  // Per bucket: a counting sort by source into a worker's scratch, the
  // keep-last of each source's list, and the bucket's own arrays.
  struct Scratch {
    PodArray<Adjacency::Entry> sorted;
    PodArray<std::uint32_t> cursors;
    KeepLast keepLast;
  };
  std::vector<Scratch> scratch(pool.size());
  const std::size_t width = std::size_t{1} << bits;
  // Buckets are taken in increasing order, so the scattered entries can go
  // back to the system behind the first bucket not yet reduced: the buckets'
  // own arrays then grow while the scattered ones shrink, and the two are
  // never held whole at once.
  std::mutex releaseMutex;
  std::vector<bool> reduced(buckets, false);
  std::size_t frontier = 0;
  std::size_t targetsReleased = 0;
  std::size_t sourcesReleased = 0;
  const auto markReduced = [&](std::size_t b) {
    const std::lock_guard lock(releaseMutex);
    reduced[b] = true;
    while (frontier < buckets && reduced[frontier]) ++frontier;
    const std::uint64_t consumed = bucketStarts[frontier];
    targetsReleased = targets.discard(targetsReleased, consumed);
    sourcesReleased = sources.discard(sourcesReleased, consumed);
  };
  parallelFor(pool, buckets, 1, [&](std::size_t first, std::size_t last, unsigned worker) {
    Scratch& own = scratch[worker];
    for (std::size_t b = first; b < last; ++b) {
      const std::uint64_t begin = bucketStarts[b];
      const std::uint64_t end = bucketStarts[b + 1];
      const std::uint32_t firstVertex = static_cast<std::uint32_t>(b << bits);
      const std::size_t sourcesHere = std::min(width, std::size_t{vertexCount} - firstVertex);
      EdgeBuckets::Bucket& bucket = result.buckets[b];
      bucket.firstVertex = firstVertex;
      own.cursors.assign(sourcesHere + 1, 0);
      for (std::uint64_t i = begin; i < end; ++i) ++own.cursors[sources[i] + std::size_t{1}];
      for (std::size_t v = 0; v < sourcesHere; ++v) own.cursors[v + 1] += own.cursors[v];
      own.sorted.resize(end - begin);
      Adjacency::Entry* sorted = own.sorted.data();
      for (std::uint64_t i = begin; i < end; ++i) {
        sorted[own.cursors[sources[i]]++] = {targets[i].neighbour, targets[i].weight};
      }
      // cursors[v] is now the end of v's entries.
      bucket.offsets.resize(sourcesHere + 1);
      std::uint64_t kept = 0;
      std::uint64_t from = 0;
      for (std::size_t v = 0; v < sourcesHere; ++v) {
        bucket.offsets[v] = static_cast<std::uint32_t>(kept);
        kept = own.keepLast.pack(sorted, from, own.cursors[v], kept);
        from = own.cursors[v];
      }
      bucket.offsets[sourcesHere] = static_cast<std::uint32_t>(kept);
      bucket.entries.resize(kept);
      for (std::uint64_t i = 0; i < kept; ++i) {
        bucket.entries[i] = {sorted[i].neighbour, sorted[i].weight};
      }
      markReduced(b);
      // A power-law graph's first buckets hold its hubs, some of them a
      // tenth of all pairs: a worker keeps no scratch of that size once
      // past it (on a 50M-record R-MAT graph on 13 threads, kept scratch
      // raised the peak by 16%, to 1.24 GB).
      if (own.sorted.size() > kLargestKeptScratch) own.sorted = PodArray<Adjacency::Entry>();
    }
  });
  return result;
}

}  // namespace mstweight
