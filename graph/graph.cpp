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

// Records whose text length is averaged to estimate the records of a file.
constexpr std::uint64_t kSampleRecords = 4096;
// Names at which the name table is sized from the input's length.
constexpr std::uint32_t kSizeFromNames = std::uint32_t{1} << 18;

std::uint64_t textLength(const EdgeRecord& record) {
  std::uint64_t digits = record.weight < 0 ? 2 : 1;
  for (std::int64_t w = record.weight; w <= -10 || w >= 10; w /= 10) ++digits;
  return record.name1.size() + record.name2.size() + digits + 3;  // two blanks and a newline
}

}  // namespace

// Growing the name table to 10M names costs more than the lookups gain from
// it being small early on: each doubling faults in and fills fresh pages.
// Measured at 50M records with 10M names, interning alone: 28.9 ns a name
// growing, 21.6 presized (median of 7, side by side). So once the table holds
// kSizeFromNames names (a file with fewer never needs more than 16 MiB of
// slots, and is left alone), it is sized in one go for the names that the
// file's length predicts: the names so far scaled by the records still to
// come, the records estimated from the mean text length of the first
// records. The size is capped at 3/8 slot per estimated record (a power of
// two at or below; 6 bytes a record), because names tend to come early and
// the prediction then overshoots: on a file of 10M records repeating 2M
// pairs of 400k names, a cap of 3/4 slot raised the peak from 18.6 to 23.5
// bytes a record, 3/8 to 20.2. 10M names in 50M uniform records get 2^24
// slots and double once more, in place.
void Graph::sizeNamesFromHint(std::span<const EdgeRecord> records) {
  recordsSeen_ += records.size();
  for (const EdgeRecord& record : records) {
    if (sampledRecords_ == kSampleRecords) break;
    sampledBytes_ += textLength(record);
    ++sampledRecords_;
  }
  if (names_.size() < kSizeFromNames || sampledRecords_ == 0) return;
  const std::uint64_t estimatedRecords = expectedBytes_ / (sampledBytes_ / sampledRecords_);
  expectedBytes_ = 0;
  const std::uint64_t cap = std::bit_floor(estimatedRecords / 8 * 3) / 2;
  const std::uint64_t predicted = estimatedRecords / recordsSeen_ * names_.size() + names_.size();
  const std::uint64_t names = std::min(cap, predicted);
  if (names <= names_.size() || names > NameTable::kMaxNames) return;
  try {
    names_.reserve(names);
  } catch (const std::bad_alloc&) {
    // Only a hint: the table keeps its size and grows as it needs to.
  }
}

void Graph::addEdges(std::span<const EdgeRecord> records) {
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
    if (expectedBytes_ != 0) sizeNamesFromHint(batch);
  }
}

}  // namespace mstweight
