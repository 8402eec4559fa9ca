#pragma once

#include <cstddef>
#include <cstdint>

#include "graph/pairs/pair_entry.hpp"
#include "graph/records/edge.hpp"

namespace mstweight {

// The first pass of both pair builds: records scattered to buckets of
// 2^bits consecutive source ids, in record order within each bucket, as a
// pair entry and the source's offset within its bucket. Writing each entry
// straight to its vertex's final place would scatter the writes over the
// whole graph (a cache and TLB miss each once it outgrows the cache);
// writing it to its bucket keeps a few hundred sequential write streams, and
// the bucket's own sort is then local (bucket_reduce.hpp). Measured at 10M
// vertices and 50M records on one CPU: 38 ns a record for both passes
// against 59 for the direct counting-sort scatter.
//
// A caller counts a stretch of records by bucket, turns the counts into
// cursors (where its stretch's entries of each bucket start) and scatters
// the stretch; how it lays out the cursors of several stretches is its own.

// Which ends a record is listed under: both (the one-CPU adjacency, which
// Prim walks from either end) or only its larger id, which records hold
// second (the parallel buckets). Under the larger: the names met first get
// the smallest ids, and among them are the hubs, whose pairs under the
// smaller end all fell into the first few buckets (on a 50M-record R-MAT
// graph, the 15 buckets reduced first held 300 MB of pairs at once, the
// peak of the whole run; a star's one bucket was reduced by one worker).
enum class ListedUnder { bothEnds, largerEnd };

template <ListedUnder kListed>
inline void countByBucket(const Edge* edges, std::size_t count, unsigned bits,
                          std::uint64_t* counts) {
  for (std::size_t i = 0; i < count; ++i) {
    ++counts[edges[i].second >> bits];
    if constexpr (kListed == ListedUnder::bothEnds) ++counts[edges[i].first >> bits];
  }
}

// Advances each bucket's cursor past what it writes there.
template <ListedUnder kListed>
inline void scatterByBucket(const Edge* edges, std::size_t count, unsigned bits,
                            std::uint64_t* cursors, PairEntry* targets, std::uint16_t* sources) {
  const std::uint32_t lowMask = (std::uint32_t{1} << bits) - 1;
  for (std::size_t i = 0; i < count; ++i) {
    const Edge edge = edges[i];
    if constexpr (kListed == ListedUnder::bothEnds) {
      const std::uint64_t forward = cursors[edge.first >> bits]++;
      targets[forward] = {edge.second, edge.weight};
      sources[forward] = static_cast<std::uint16_t>(edge.first & lowMask);
    }
    const std::uint64_t backward = cursors[edge.second >> bits]++;
    targets[backward] = {edge.first, edge.weight};
    sources[backward] = static_cast<std::uint16_t>(edge.second & lowMask);
  }
}

}  // namespace mstweight
