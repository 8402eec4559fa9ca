#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/pairs/pair_entry.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// The graph's distinct pairs, each listed once, under its larger endpoint:
// the input of the parallel spanning-forest phase. Source vertices are split
// into buckets of consecutive ids, each bucket a small compressed-sparse-row
// block of its own, so that threads can build and consume buckets
// independently. Every pair appears exactly once with the weight of its last
// record; pairs whose last weight is 2147483647 and self-loops are absent.
struct EdgeBuckets {
  using Entry = PairEntry;  // under the larger end: the neighbour is the smaller
  struct Bucket {
    std::uint32_t firstVertex = 0;
    // Source firstVertex + i has entries [offsets[i], offsets[i + 1]); the
    // bucket's width is offsets.size() - 1.
    PodArray<std::uint32_t> offsets;
    std::span<Entry> entries;  // a stretch of entryStore, or all of ownEntries
    PodArray<Entry> ownEntries;
  };
  std::uint32_t vertexCount = 0;  // ids are below it; some may have no edge at all
  std::vector<Bucket> buckets;    // in increasing order of firstVertex, covering [0, vertexCount)
  // The buckets' entries, each bucket's in a stretch of its own, but for
  // those with entries of their own; what lies between the stretches
  // belongs to no bucket.
  PodArray<Entry> entryStore;
};

}  // namespace mstweight
