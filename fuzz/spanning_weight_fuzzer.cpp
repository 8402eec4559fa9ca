// The whole computation on arbitrary bytes, on both schedules: the records
// the reader yields go into a Graph as on one CPU, and the same bytes are
// read in pieces by several workers into a Graph built concurrently (its
// total found by Borůvka's rounds); both totals must equal that of a Kruskal
// reference over the records that stream extraction yields from the bytes.
//
// The first two bytes shape the parallel run, so that piece and buffer
// boundaries fall everywhere: byte 0 picks 2 to 4 workers and pieces of 1 to
// 64 bytes, byte 1 the reader's buffer (1 to 32 bytes) and the most bytes
// one read returns (1 to 7, or all that are asked for). The rest is the edge
// list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/byte_source.hpp"
#include "app/piecewise_load.hpp"
#include "graph/graph.hpp"
#include "graph/names/name_hash.hpp"
#include "parallel/thread_pool.hpp"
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

// The edge list as a file in memory, each read returning at most `mostPerRead`
// bytes (0: as many as asked for).
class MemoryFile final : public mstweight::PositionalSource {
 public:
  MemoryFile(std::string_view bytes, std::size_t mostPerRead)
      : bytes_(bytes), mostPerRead_(mostPerRead) {}

  std::ptrdiff_t readAt(char* into, std::size_t capacity, std::uint64_t offset) override {
    if (offset >= bytes_.size()) return 0;
    std::size_t n = std::min<std::size_t>(capacity, bytes_.size() - offset);
    if (mostPerRead_ != 0) n = std::min(n, mostPerRead_);
    std::memcpy(into, bytes_.data() + offset, n);
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string_view bytes_;
  std::size_t mostPerRead_;
};

// One reader into a Graph, whose total is read twice: kept, then consumed.
void checkOneCpu(const std::string& bytes, mstweight::NameHashSeed seed, std::int64_t expected) {
  mstweight::Graph graph(seed);
  mstweight::testing::MemorySource source(bytes, 7);
  mstweight::EdgeListReader reader(source, 16);
  reader.forEachBatch(
      [&graph](std::span<const mstweight::EdgeRecord> records) { graph.addEdges(records); });
  if (graph.minimumSpanningWeight() != expected) std::abort();
  if (std::move(graph).minimumSpanningWeight() != expected) std::abort();
}

// Pieces parsed at once on 2 to 4 workers. How the workers interleave, and
// the seed the concurrent build draws for its name table, change from run to
// run: an input that fails here may need a few replays to fail again.
void checkParallel(const std::string& bytes, mstweight::NameHashSeed seed,
                   std::uint8_t workersAndPieces, std::uint8_t buffers, std::int64_t expected) {
  const unsigned workers = 2 + workersAndPieces % 3;
  const std::uint64_t pieceBytes = 1 + (workersAndPieces / 3) % 64;
  const std::size_t blockBytes = 1 + buffers % 32;
  MemoryFile file(bytes, buffers / 32);
  // A pool for each input: pools kept across inputs ran 258 inputs a second
  // against 245, as most of a run goes through the id space (a block of
  // 4096 ids for each worker that meets a name), not into starting threads.
  mstweight::ThreadPool workerPool(workers);
  mstweight::Graph graph(seed);
  // The input's length as the records to expect: the smallest id blocks,
  // so that few ids go unused and each input stays quick.
  graph.startConcurrentBuild(workerPool, bytes.size());
  if (mstweight::loadPiecewise(file, bytes.size(), pieceBytes, blockBytes, workerPool, graph) !=
      mstweight::LoadOutcome::finished) {
    std::abort();  // memory never fails a read
  }
  if (std::move(graph).minimumSpanningWeight() != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::vector<mstweight::testing::NamedEdge> records;
  for (const auto& [name1, name2, weight] : mstweight::testing::extractWithStream(bytes)) {
    records.push_back({name1, name2, weight});
  }
  const std::int64_t expected = mstweight::testing::kruskal(records);
  const mstweight::NameHashSeed seed = seedOf(data, size);
  checkOneCpu(bytes, seed, expected);
  checkParallel(bytes, seed, data[0], data[1], expected);
  return 0;
}
