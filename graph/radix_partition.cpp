/*
 * Scatters both directions of every record by source bucket in two passes over the records. The
 * first counts the entries of each bucket and sums the counts into bucket starts; the second
 * writes each entry at its bucket's cursor, so buckets keep record order. Records are handed back
 * during the second pass only, as the first needs them all.
 */
#include "graph/radix_partition.hpp"

#include <algorithm>

namespace mstweight {

namespace {

// Records partitioned between two hand-backs of the consumed ones.
constexpr std::size_t kReleaseStride = std::size_t{1} << 18;
// Each stream makes this many entries resident at once when it reaches them
// (64 KiB of targets), instead of taking a page fault every 4 KiB.
constexpr std::uint64_t kPrefaultEntries = 8192;

void prefault(PartitionedEntries& parts, std::uint64_t first) {
  parts.targets.prefault(first, kPrefaultEntries);
  parts.sources.prefault(first, kPrefaultEntries);
}

}  // namespace

PartitionedEntries partitionByBucket(const Edge* edges, std::size_t edgeCount,
                                     std::uint32_t vertexCount, const AdjacencyShape& shape,
                                     PodArray<Edge>* owner) {
  const unsigned bits = shape.bucketBits;
  const std::uint32_t lowMask = (std::uint32_t{1} << bits) - 1;
  // Rounds up so that a partly filled last bucket counts: 33 vertices at 4 bits give (33 + 15) >>
  // 4 = 3.
  const std::size_t buckets = (std::size_t{vertexCount} + lowMask) >> bits;
  PartitionedEntries parts;
  parts.bucketStarts = PodArray<std::uint64_t>::zeroed(buckets + 1);
  std::uint64_t* starts = parts.bucketStarts.data();
  for (std::size_t i = 0; i < edgeCount; ++i) {
    // Counts sit one place up, so the sum below turns 0, 3, 0, 2 into starts 0, 3, 3, 5, the last
    // being the total.
    ++starts[(edges[i].first >> bits) + 1];
    ++starts[(edges[i].second >> bits) + 1];
  }
  for (std::size_t b = 1; b <= buckets; ++b) starts[b] += starts[b - 1];
  parts.targets = StreamArray<Adjacency::Entry>(2 * edgeCount);
  parts.sources = StreamArray<std::uint16_t>(2 * edgeCount);

  // The scatter advances a copy, since the starts are returned with the entries.
  PodArray<std::uint64_t> cursors;
  cursors.resize(buckets);
  std::copy(starts, starts + buckets, cursors.data());
  Adjacency::Entry* targets = parts.targets.data();
  std::uint16_t* sources = parts.sources.data();
  std::size_t released = 0;
  for (std::size_t first = 0; first < edgeCount; first += kReleaseStride) {
    const std::size_t last = std::min(edgeCount, first + kReleaseStride);
    for (std::size_t i = first; i < last; ++i) {
      const Edge edge = edges[i];
      const std::uint64_t forward = cursors[edge.first >> bits]++;
      // Tested on the position in the whole array: a bucket starting at 10000 first asks at 16384.
      if (forward % kPrefaultEntries == 0) prefault(parts, forward);
      targets[forward] = {edge.second, edge.weight};
      sources[forward] = static_cast<std::uint16_t>(edge.first & lowMask);
      // Read after the forward step, so a self-loop takes two separate places.
      const std::uint64_t backward = cursors[edge.second >> bits]++;
      if (backward % kPrefaultEntries == 0) prefault(parts, backward);
      targets[backward] = {edge.first, edge.weight};
      sources[backward] = static_cast<std::uint16_t>(edge.second & lowMask);
    }
    if (owner != nullptr) released = owner->discard(released, last);
  }
  return parts;
}

}  // namespace mstweight
