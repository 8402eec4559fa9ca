#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "graph/pairs/keep_last.hpp"
#include "graph/pairs/pair_entry.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// The second pass of both pair builds, one bucket at a time: the entries
// that bucket_scatter.hpp wrote for the bucket are sorted by source (a
// counting sort, stable, so each source's list keeps record order) and each
// source's list is reduced to the last entry of each pair (keep_last.hpp).
// A bucket's entries stay in the cache for both steps.

// Entries [begin, end) of the scatter's arrays: a bucket's entries may lie
// in several such segments, in record order (the one-CPU build scatters its
// records a generation at a time).
struct BucketSegment {
  std::uint64_t begin;
  std::uint64_t end;
};

// `Cursor` counts the entries of one bucket: 32 bits for the parallel
// buckets, whose offsets are 32-bit and whose builder refuses a bucket
// beyond them, 64 for the one-CPU adjacency.
template <class Cursor>
class BucketReducer {
 public:
  // Reduces the bucket of `width` sources whose entries are `segments` of
  // `targets` and `sources`, into out[0 ..): sets offsets[v] to `base` plus
  // where source v's kept entries start, for v up to width (offsets[width]
  // the end), and returns how many were kept.
  template <class Offset>
  std::uint64_t reduce(std::span<const BucketSegment> segments, const PairEntry* targets,
                       const std::uint16_t* sources, std::size_t width, PairEntry* out,
                       Offset* offsets, std::uint64_t base) {
    if (cursors_.size() < width + 1) cursors_.resize(width + 1);
    Cursor* cursors = cursors_.data();
    std::fill(cursors, cursors + width + 1, Cursor{0});
    for (const BucketSegment& segment : segments) {
      for (std::uint64_t i = segment.begin; i < segment.end; ++i) ++cursors[sources[i] + 1];
    }
    for (std::size_t v = 0; v < width; ++v) cursors[v + 1] += cursors[v];
    // cursors[v] is v's write position; it ends at the start of v + 1.
    for (const BucketSegment& segment : segments) {
      for (std::uint64_t i = segment.begin; i < segment.end; ++i) {
        out[cursors[sources[i]]++] = targets[i];
      }
    }
    std::uint64_t kept = 0;
    std::uint64_t begin = 0;
    for (std::size_t v = 0; v < width; ++v) {
      offsets[v] = static_cast<Offset>(base + kept);
      kept = keepLast_.pack(out, begin, cursors[v], kept);
      begin = cursors[v];
    }
    offsets[width] = static_cast<Offset>(base + kept);
    return kept;
  }

 private:
  PodArray<Cursor> cursors_;
  KeepLast keepLast_;
};

}  // namespace mstweight
