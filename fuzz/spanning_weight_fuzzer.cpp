// The whole computation on arbitrary bytes: the records the reader yields go
// into a Graph, and its total must equal that of a Kruskal reference over the
// records that stream extraction yields from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.hpp"
#include "support/memory_source.hpp"
#include "support/reference_msf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  mstweight::Graph graph;
  mstweight::testing::MemorySource source(bytes, 7);
  mstweight::EdgeListReader reader(source, 16);
  reader.forEachBatch(
      [&graph](std::span<const mstweight::EdgeRecord> records) { graph.addEdges(records); });

  std::vector<mstweight::testing::NamedEdge> records;
  for (const auto& [name1, name2, weight] : mstweight::testing::extractWithStream(bytes)) {
    records.push_back({name1, name2, weight});
  }
  const std::int64_t expected = mstweight::testing::kruskal(records);
  if (graph.minimumSpanningWeight() != expected) std::abort();
  if (std::move(graph).minimumSpanningWeight() != expected) std::abort();
  return 0;
}
