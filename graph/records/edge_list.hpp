#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "graph/names/name_hash.hpp"
#include "graph/records/edge.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// The records stage: the graph's records as pairs of vertex ids in input
// order (EdgeList, for the one-CPU build), and the reduction of repeats to
// the last record of each pair, which the one-CPU list applies when repeats
// pile up and the parallel build within each piece.

// Reduces records [edges, edges + count) (fewer than 2^32 - 1) to the last
// record of each pair, in their order, at the front; returns how many are
// left. Records of weight 2147483647 are kept like any other.
std::size_t keepLastOfEachPair(Edge* edges, std::size_t count, NameHashSeed seed);
// The same with the caller's table, kept from call to call: a table of its
// own for each of a worker's stages (128 KiB, its own mapping) was mapped
// and unmapped 600 times on 10M records of one pair, each unmapping
// flushing every CPU's address cache.
std::size_t keepLastOfEachPair(Edge* edges, std::size_t count, NameHashSeed seed,
                               PodArray<std::uint32_t>& table);

// The share of the records that keepLastOfEachPair would drop, estimated
// from the pairs of a hash-chosen sample (all records of a sampled pair are
// in the sample, so repeats far apart count as well). 1 when no pair was
// sampled, which only happens with very few distinct pairs.
// About 2^sampleBits records are sampled; `scratch` holds the sample's table
// (2^(sampleBits + 5) bytes), which a caller that samples often keeps instead
// of faulting in a fresh one each time.
double repeatShare(const Edge* edges, std::size_t count, NameHashSeed seed,
                   PodArray<std::uint64_t>& scratch, unsigned sampleBits = 16);

// The graph's edges as records of vertex ids, in the order they were added,
// each with its smaller id first.
//
// A log of repeated contacts may give the same few pairs millions of times,
// so repeats are not left to pile up: once the array holds kFirstCompaction
// records (96 MiB), and whenever it has doubled since, a sample of its pairs
// tells how many records a compaction would drop, and if that is at least
// half of them it is compacted so that each pair keeps only its last record.
// Memory then follows the number of distinct pairs, not the number of
// records, while a file with few repeats pays only the sampling pass (one
// sequential hash a record, against a random table access a record for the
// compaction itself: 29 ns a record, 1.4 s, at 50M records without repeats).
class EdgeList {
 public:
  static constexpr std::size_t kFirstCompaction = std::size_t{1} << 23;

  explicit EdgeList(NameHashSeed seed) : seed_(seed) {}

  // Appends the edge first-second (distinct ids) of `weight`.
  void add(std::uint32_t first, std::uint32_t second, std::int32_t weight) {
    if (edges_.size() == compactAt_) compactIfRepeated();
    edges_.push_back(first < second ? Edge{first, second, weight} : Edge{second, first, weight});
  }

  [[nodiscard]] const Edge* data() const { return edges_.data(); }
  [[nodiscard]] std::size_t size() const { return edges_.size(); }

  // Keeps only the last record of each pair, and drops the pairs whose last
  // weight is 2147483647 (such an edge never joins a tree, and no record of
  // the pair is left that it would have to hide). Order of what is kept is
  // preserved. Public so that tests can call it on small arrays.
  void compact();

  // repeatShare of the array.
  [[nodiscard]] double estimatedRepeatShare() const;

  // How many times add() has compacted the array; for tests and benchmarks.
  [[nodiscard]] std::size_t compactions() const { return compactions_; }

  // Frees the array.
  void release() { edges_ = PodArray<Edge>(); }

  // Hands the array over, leaving the list empty.
  [[nodiscard]] PodArray<Edge> takeRecords() { return std::move(edges_); }

 private:
  void compactIfRepeated();

  NameHashSeed seed_;
  PodArray<Edge> edges_;
  std::size_t compactAt_ = kFirstCompaction;
  std::size_t compactions_ = 0;
};

}  // namespace mstweight
