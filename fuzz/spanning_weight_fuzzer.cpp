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
#include "graph/names/name_hash.hpp"
#include "support/memory_source.hpp"
#include "support/reference_msf.hpp"

namespace {

// The hash seed follows from the input (FNV-1a, two ways), so that a failing
// input fails again when it is replayed, while the seeds still vary.
mstweight::NameHashSeed seedOf(const std::uint8_t* data, std::size_t size) {
  std::uint64_t forward = 0xcbf29ce484222325ULL;
  std::uint64_t backward = 0x84222325cbf29ce4ULL;
  for (std::size_t i = 0; i < size; ++i) {
    forward = (forward ^ data[i]) * 0x100000001b3ULL;
    backward = (backward ^ data[size - 1 - i]) * 0x100000001b3ULL;
  }
  return {forward, backward};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  mstweight::Graph graph(seedOf(data, size));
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
