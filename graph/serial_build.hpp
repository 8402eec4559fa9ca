#pragma once

#include <cstdint>
#include <span>

#include "graph/edge_record.hpp"
#include "graph/names/name_hash.hpp"
#include "graph/names/name_table.hpp"
#include "graph/records/edge_list.hpp"

namespace mstweight {

// The one-CPU schedule of the pipeline: names interned into one NameTable,
// records kept as an EdgeList of ids, then the adjacency of the distinct
// pairs and Prim's algorithm over it. What Graph holds until, if ever, a
// concurrent build takes over its names and records.
class SerialBuild {
 public:
  explicit SerialBuild(NameHashSeed seed) : names_(seed), edges_(seed) {}

  void addEdges(std::span<const EdgeRecord> records);
  void expectInputBytes(std::uint64_t bytes) { expectedBytes_ = bytes; }

  [[nodiscard]] std::uint32_t vertexCount() const { return names_.size(); }
  [[nodiscard]] const NameTable& names() const { return names_; }

  // Hands the records over, for a concurrent build that takes the names
  // too; releaseNames() then frees the names.
  [[nodiscard]] PodArray<Edge> takeRecords() { return edges_.takeRecords(); }
  void releaseNames() { names_.release(); }

  [[nodiscard]] std::int64_t minimumSpanningWeight() const;
  // Frees the names before the computation, and the records as the
  // adjacency is built from them; leaves the build empty.
  [[nodiscard]] std::int64_t consumeForMinimumSpanningWeight();

 private:
  // Names at which the name table is first sized from the input's length.
  static constexpr std::uint32_t kSizeFromNames = std::uint32_t{1} << 14;

  void sizeNamesFromHint(std::span<const EdgeRecord> records, std::uint32_t newNames);

  NameTable names_;
  EdgeList edges_;  // self-loops are not kept
  // 0 when there is no hint, or once it has been used.
  std::uint64_t expectedBytes_ = 0;
  std::uint64_t recordsSeen_ = 0;
  std::uint64_t estimatedRecords_ = 0;         // 0 until the table is first sized
  std::uint64_t nextSizing_ = kSizeFromNames;  // names at which it is sized next
  double newNameShare_ = 1.0;                  // of the recent lookups, those that found a new name
  std::uint64_t sampledRecords_ = 0;
  std::uint64_t sampledBytes_ = 0;
};

}  // namespace mstweight
