// Google Benchmark micro-benchmarks of the three hot paths: splitting an edge
// list into records, interning names, and the spanning weight itself (with
// the adjacency build, and Prim's phase alone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/edge_list_reader.hpp"
#include "graph/forest/prim_forest.hpp"
#include "graph/graph.hpp"
#include "graph/names/name_table.hpp"
#include "graph/pairs/adjacency.hpp"
#include "graph/records/edge.hpp"

namespace {

using namespace mstweight;

// Serves a string in reads of at most `largestRead` bytes.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(const std::string& bytes, std::size_t largestRead = SIZE_MAX)
      : bytes_(bytes), largestRead_(largestRead) {}
  std::ptrdiff_t readSome(char* into, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, largestRead_, bytes_.size() - position_});
    std::memcpy(into, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  const std::string& bytes_;
  std::size_t largestRead_;
  std::size_t position_ = 0;
};

// Weights 1..1000, or with `wideWeights` -10^6..10^6.
std::string randomEdgeList(std::uint64_t vertices, std::uint64_t records,
                           bool wideWeights = false) {
  std::mt19937_64 random(42);
  std::string text;
  for (std::uint64_t i = 0; i < records; ++i) {
    text.append("v").append(std::to_string(random() % vertices));
    text.append(" v").append(std::to_string(random() % vertices));
    const std::int64_t weight = wideWeights
                                    ? static_cast<std::int64_t>(random() % 2000001) - 1000000
                                    : static_cast<std::int64_t>(1 + random() % 1000);
    text.append(" ").append(std::to_string(weight)).append("\n");
  }
  return text;
}

// Reads all of `text`, with at most `largestRead` bytes a read.
void timeReader(benchmark::State& state, const std::string& text, std::size_t largestRead) {
  for (auto _ : state) {
    StringSource source(text, largestRead);
    EdgeListReader reader(source);
    std::int64_t sum = 0;
    reader.forEachBatch([&sum](std::span<const EdgeRecord> batch) {
      for (const EdgeRecord& record : batch) sum += record.weight;
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Arg 0 is the most bytes one read returns: 0 for as many as asked (a
// regular file), 65536 for what a pipe holds.
void readerThroughput(benchmark::State& state) {
  const std::string text = randomEdgeList(200000, 1000000);
  timeReader(state, text,
             state.range(0) == 0 ? SIZE_MAX : static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(readerThroughput)->Arg(0)->Arg(65536)->Unit(benchmark::kMillisecond);

// The same with weights of up to seven digits and a sign.
void readerThroughputWideWeights(benchmark::State& state) {
  timeReader(state, randomEdgeList(200000, 1000000, /*wideWeights=*/true), SIZE_MAX);
}
BENCHMARK(readerThroughputWideWeights)->Unit(benchmark::kMillisecond);

// Interning: arg 0 is the number of distinct names, arg 1 their length class
// (0 short "v123", 1 thirty bytes). Two million lookups per iteration.
void interning(benchmark::State& state) {
  const auto distinct = static_cast<std::uint64_t>(state.range(0));
  const bool longNames = state.range(1) != 0;
  std::mt19937_64 random(7);
  std::vector<std::string> names;
  for (int i = 0; i < 2000000; ++i) {
    std::string name = longNames ? "abcdefghijklmnopqrstuvw-" : "v";
    names.push_back(name.append(std::to_string(random() % distinct)));
  }
  std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::uint32_t> ids(NameTable::kBatchSize);
  for (auto _ : state) {
    NameTable table;
    for (std::size_t i = 0; i < views.size(); i += NameTable::kBatchSize) {
      table.internBatch(views.data() + i, std::min(NameTable::kBatchSize, views.size() - i),
                        ids.data());
    }
    benchmark::DoNotOptimize(ids.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * views.size()));
}
BENCHMARK(interning)
    ->Args({1000, 0})
    ->Args({200000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

// Adjacency and Prim on a random graph: arg 0 vertices, arg 1 records.
void spanningWeight(benchmark::State& state) {
  const std::string text = randomEdgeList(static_cast<std::uint64_t>(state.range(0)),
                                          static_cast<std::uint64_t>(state.range(1)));
  StringSource source(text);
  Graph graph;
  EdgeListReader(source).forEachBatch(
      [&graph](std::span<const EdgeRecord> batch) { graph.addEdges(batch); });
  for (auto _ : state) benchmark::DoNotOptimize(graph.minimumSpanningWeight());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(1)));
}
BENCHMARK(spanningWeight)
    ->Args({200000, 1000000})
    ->Args({1000000, 5000000})
    ->Unit(benchmark::kMillisecond);

// Prim alone on a prebuilt adjacency of the generator's model (a random tree,
// then random pairs): arg 0 vertices, arg 1 records, arg 2 the weights (0:
// 1..1000, 1: any int32 but 2147483647).
void primForest(benchmark::State& state) {
  const auto vertices = static_cast<std::uint32_t>(state.range(0));
  const auto records = static_cast<std::uint64_t>(state.range(1));
  std::mt19937_64 random(42);
  std::vector<Edge> edges;
  for (std::uint64_t i = 0; i < records; ++i) {
    const std::uint32_t a = i + 1 < vertices ? static_cast<std::uint32_t>(i + 1)
                                             : static_cast<std::uint32_t>(random() % vertices);
    const std::uint32_t b = i + 1 < vertices ? static_cast<std::uint32_t>(random() % (i + 1))
                                             : static_cast<std::uint32_t>(random() % vertices);
    auto weight = static_cast<std::int32_t>(1 + random() % 1000);
    if (state.range(2) != 0) {
      weight = static_cast<std::int32_t>(static_cast<std::uint32_t>(random()));
      if (weight == std::numeric_limits<std::int32_t>::max()) --weight;
    }
    if (a != b) edges.push_back(a < b ? Edge{a, b, weight} : Edge{b, a, weight});
  }
  const Adjacency adjacency = buildAdjacency(edges.data(), edges.size(), vertices);
  for (auto _ : state) benchmark::DoNotOptimize(primTotal(adjacency, vertices));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(1)));
}
BENCHMARK(primForest)
    ->Args({200000, 1000000, 0})
    ->Args({200000, 1000000, 1})
    ->Args({1000000, 5000000, 0})
    ->Args({1000000, 5000000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
