#include "graph/graph.hpp"

#include <algorithm>
#include <bit>
#include <new>

namespace mstweight {

void Graph::addEdge(std::string_view name1, std::string_view name2, std::int32_t weight) {
  const EdgeRecord record{name1, name2, weight};
  addEdges(std::span<const EdgeRecord>(&record, 1));
}

namespace {

// Records whose text length is averaged before the name table is sized.
constexpr std::uint64_t kSampleRecords = 4096;

std::uint64_t textLength(const EdgeRecord& record) {
  std::uint64_t digits = record.weight < 0 ? 2 : 1;
  for (std::int64_t w = record.weight; w <= -10 || w >= 10; w /= 10) ++digits;
  return record.name1.size() + record.name2.size() + digits + 3;  // two blanks and a newline
}

}  // namespace

// Growing the name table to 10M names costs more than the lookups gain from
// it being small early on: each doubling faults in and fills fresh pages.
// Measured at 50M records with 10M names, interning alone: 28.9 ns a name
// growing, 21.6 presized (median of 7, side by side). The file's length and
// the mean length of its first records give an estimate of its records, and
// the table is sized for as many slots as 3/4 of that (a power of two at or
// below): at most 12 bytes a record, below what the records themselves
// take, so that a file of few distinct names (which then has unused slots)
// never raises the peak that the adjacency build sets later. 10M names in
// 50M uniform records get the 2^25 slots they grow to anyway.
void Graph::sizeNamesFromSample(std::span<const EdgeRecord> records) {
  for (const EdgeRecord& record : records) {
    sampledBytes_ += textLength(record);
    if (++sampledRecords_ < kSampleRecords) continue;
    const std::uint64_t estimatedRecords = expectedBytes_ / (sampledBytes_ / sampledRecords_);
    expectedBytes_ = 0;
    const std::uint64_t slots = std::bit_floor(estimatedRecords / 4 * 3);
    if (slots == 0 || slots / 2 > NameTable::kMaxNames) return;
    try {
      names_.reserve(slots / 2);
    } catch (const std::bad_alloc&) {
      // Only a hint: the table keeps its size and grows as it needs to.
    }
    return;
  }
}

void Graph::addEdges(std::span<const EdgeRecord> records) {
  if (expectedBytes_ != 0) sizeNamesFromSample(records);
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
    names_.internBatch(names, 2 * batch.size(), ids);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // A self-loop can never join a tree, and no other pair's weight depends
      // on it, so only its vertex is kept.
      if (ids[2 * i] != ids[2 * i + 1]) edges_.add(ids[2 * i], ids[2 * i + 1], batch[i].weight);
    }
  }
}

}  // namespace mstweight
