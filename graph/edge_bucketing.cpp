#include "graph/edge_bucketing.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "graph/keep_last.hpp"
#include "graph/pod_array.hpp"
#include "parallel/parallel_for.hpp"

namespace mstweight {

namespace {

// Records a worker scatters as one unit: its counts are one row of the
// prefix sum.
constexpr std::size_t kUnitRecords = std::size_t{1} << 20;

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
  std::size_t total = 0;
  for (const EdgeRun& run : runs) {
    for (std::size_t at = 0; at < run.count; at += kUnitRecords) {
      units.push_back({run.edges + at, std::min(kUnitRecords, run.count - at)});
    }
    total += run.count;
  }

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
    }
  });
  return result;
}

}  // namespace mstweight
