#include "graph/graph.hpp"

#include <algorithm>

namespace mstweight {

void Graph::addEdge(std::string_view name1, std::string_view name2, std::int32_t weight) {
  const EdgeRecord record{name1, name2, weight};
  addEdges(std::span<const EdgeRecord>(&record, 1));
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
  }
}

}  // namespace mstweight
