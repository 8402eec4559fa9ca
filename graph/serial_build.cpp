// The one-CPU schedule's build: batches of records interned and kept as ids,
// the name table sized early from the input's length, then the adjacency
// and Prim's algorithm.
#include "graph/serial_build.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "graph/forest/prim_forest.hpp"
#include "graph/names/name_count_estimate.hpp"
#include "graph/pairs/adjacency.hpp"
#include "parallel/phase_laps.hpp"

namespace mstweight {

std::int64_t SerialBuild::minimumSpanningWeight() const {
  const std::uint32_t vertices = vertexCount();
  return primTotal(buildAdjacency(edges_.data(), edges_.size(), vertices), vertices);
}

std::int64_t SerialBuild::consumeForMinimumSpanningWeight() {
  const std::uint32_t vertices = vertexCount();
  names_.release();
  // The records' spare capacity (up to as much again) goes before the
  // adjacency maps its arrays: under an address-space limit it counts.
  PodArray<Edge> records = edges_.takeRecords();
  records.shrinkToFit();
  Adjacency adjacency = buildAdjacency(std::move(records), vertices);
  lapPhase("adjacency");
  return primTotal(std::move(adjacency), vertices);
}

namespace {

// Records whose text length is averaged to estimate the records of a file.
constexpr std::uint64_t kSampleRecords = 4096;
// The most names at which the name table is sized again (see
// sizeNamesFromHint).
constexpr std::uint64_t kLastSizing = std::uint64_t{1} << 24;

std::uint64_t textLength(const EdgeRecord& record) {
  std::uint64_t digits = record.weight < 0 ? 2 : 1;
  for (std::int64_t w = record.weight; w <= -10 || w >= 10; w /= 10) ++digits;
  return record.name1.size() + record.name2.size() + digits + 3;  // two blanks and a newline
}

}  // namespace

// Growing the name table to 10M names costs more than the lookups gain from
// it being small early on: each doubling faults in and fills fresh pages.
// Measured at 50M records with 10M names, interning alone: 28.9 ns a name
// growing, 21.6 presized (median of 7, side by side); the small doublings
// count too: a 1M-record file of 200k names ran in 0.95 of the time with its
// table presized, a 1.9M-record grid of 1M names in 0.91. So once the table
// holds kSizeFromNames names (a file with fewer never needs more than 512 KiB
// of slots, and is left alone), it is sized in one go for the names that the
// file's length predicts (namesToMakeRoomFor), the records estimated from the
// mean text length of the first records. The prediction is made again each
// time the names have grown fourfold, up to 2^24 names, since a graph with a
// long tail of rare names may call for more.
void SerialBuild::sizeNamesFromHint(std::span<const EdgeRecord> records, std::uint32_t newNames) {
  recordsSeen_ += records.size();
  for (const EdgeRecord& record : records) {
    if (sampledRecords_ == kSampleRecords) break;
    sampledBytes_ += textLength(record);
    ++sampledRecords_;
  }
  // A moving average over about the last 256 batches (32k lookups).
  const double share = static_cast<double>(newNames) / (2.0 * static_cast<double>(records.size()));
  newNameShare_ += (share - newNameShare_) / 256;
  if (names_.size() < nextSizing_ || sampledRecords_ == 0) return;
  const bool first = estimatedRecords_ == 0;
  if (first) estimatedRecords_ = expectedBytes_ / (sampledBytes_ / sampledRecords_);
  nextSizing_ = names_.size() * std::uint64_t{4};
  if (recordsSeen_ >= estimatedRecords_ || nextSizing_ > kLastSizing) expectedBytes_ = 0;
  if (recordsSeen_ >= estimatedRecords_) return;
  const std::uint64_t names = names_.size();
  const std::uint64_t target = namesToMakeRoomFor(
      {names, recordsSeen_, estimatedRecords_, newNameShare_, first, NameTable::kMaxNames});
  if (target <= names || target > NameTable::kMaxNames) return;
  try {
    names_.reserve(target);
  } catch (const std::bad_alloc&) {
    // Only a hint: the table keeps its size and grows as it needs to.
  }
}

void SerialBuild::addEdges(std::span<const EdgeRecord> records) {
  constexpr std::size_t kRecordsPerBatch = NameTable::kBatchSize / 2;
  std::string_view names[NameTable::kBatchSize];
  std::uint32_t ids[NameTable::kBatchSize];
  while (!records.empty()) {
    const std::span<const EdgeRecord> batch =
        records.first(std::min(records.size(), kRecordsPerBatch));
    records = records.subspan(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      names[2 * i] = batch[i].name1;
      names[2 * i + 1] = batch[i].name2;
    }
    const std::uint32_t namesBefore = names_.size();
    names_.internBatch(names, 2 * batch.size(), ids);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // A self-loop can never join a tree, and no other pair's weight depends
      // on it, so only its vertex is kept.
      if (ids[2 * i] != ids[2 * i + 1]) edges_.add(ids[2 * i], ids[2 * i + 1], batch[i].weight);
    }
    if (expectedBytes_ != 0) sizeNamesFromHint(batch, names_.size() - namesBefore);
  }
}

}  // namespace mstweight
