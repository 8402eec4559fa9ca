/*
 * Scatters both directions of the records into bucket segments, one generation of records after
 * another. For each generation, one cursor array first holds the entries counted per bucket, then
 * the place where each bucket's segment starts, and then guides the scatter, so these steps can't
 * be reordered. The running total of entries carries over between generations, which makes the
 * segments adjoin in the order of segmentStarts.
 */
#include "graph/pairs/radix_partition.hpp"

#include <algorithm>

#include "graph/pairs/bucket_scatter.hpp"
#include "graph/pairs/bucket_width.hpp"

namespace mstweight {

PartitionedEntries partitionByBucket(const Edge* edges, std::size_t edgeCount,
                                     std::uint32_t vertexCount, const AdjacencyShape& shape,
                                     PodArray<Edge>* owner) {
  const unsigned bits = shape.bucketBits != 0 ? shape.bucketBits : oneCpuBucketBits(vertexCount);
  PartitionedEntries parts;
  parts.bucketBits = bits;
  parts.buckets = bucketCount(vertexCount, bits);
  // Sixteen generations at most: each leaves up to a 2 MiB unit of pages
  // that cannot go back before the end of the second pass.
  constexpr std::size_t kMostGenerations = 16;
  constexpr std::size_t kLeastGenerationRecords = std::size_t{1} << 21;
  // Rounding the share up keeps the default count within the cap: 5000000 records give a share of
  // 312500, so the least size of 2097152 applies and there are 3 generations.
  const std::size_t generationRecords =
      shape.generationRecords != 0
          ? shape.generationRecords
          : std::max(kLeastGenerationRecords,
                     (edgeCount + kMostGenerations - 1) / kMostGenerations);
  parts.generations = (edgeCount + generationRecords - 1) / generationRecords;
  parts.targets.resize(2 * edgeCount);
  parts.sources.resize(2 * edgeCount);
  parts.segmentStarts.resize(parts.generations * parts.buckets + 1);
  // Closes the last segment, whose end is read from the element after its start.
  parts.segmentStarts[parts.generations * parts.buckets] = 2 * edgeCount;

  const std::size_t buckets = parts.buckets;
  PodArray<std::uint64_t> cursors;
  cursors.resize(buckets);
  Adjacency::Entry* targets = parts.targets.data();
  std::uint16_t* sources = parts.sources.data();
  std::uint64_t written = 0;
  std::size_t recordsReleased = 0;
  for (std::size_t g = 0; g < parts.generations; ++g) {
    const std::size_t first = g * generationRecords;
    const std::size_t last = std::min(edgeCount, first + generationRecords);
    std::fill(cursors.data(), cursors.data() + buckets, std::uint64_t{0});
    countByBucket<ListedUnder::bothEnds>(edges + first, last - first, bits, cursors.data());
    // With 10 entries written, counts 3, 0, 2 become starts 10, 13, 13, and the total becomes 15.
    for (std::size_t b = 0; b < buckets; ++b) {
      parts.segmentStarts[g * buckets + b] = written;
      const std::uint64_t size = cursors[b];
      cursors[b] = written;
      written += size;
    }
    scatterByBucket<ListedUnder::bothEnds>(edges + first, last - first, bits, cursors.data(),
                                           targets, sources);
    // Both the count and the scatter read these records, so they can go only now.
    if (owner != nullptr) recordsReleased = owner->discard(recordsReleased, last);
  }
  return parts;
}

}  // namespace mstweight
