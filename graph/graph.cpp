// The facade: each call goes to the schedule that builds the graph, the
// serial one until a concurrent build takes over.
#include "graph/graph.hpp"

#include <stdexcept>
#include <utility>

#include "graph/concurrent_build.hpp"
#include "graph/names/name_table.hpp"
#include "graph/serial_build.hpp"

namespace mstweight {

Graph::Graph() : Graph(NameTable::randomSeed()) {}

// The serial build exists from the start, even if a concurrent one follows, so calls made before
// startConcurrentBuild can use `serial_` without a null check.
Graph::Graph(NameHashSeed seed) : serial_(std::make_unique<SerialBuild>(seed)) {}

// The special members are defaulted here because the header only declares the two build classes,
// and destroying a unique_ptr needs the complete type.
Graph::Graph(Graph&&) noexcept = default;
Graph& Graph::operator=(Graph&&) noexcept = default;
Graph::~Graph() = default;

void Graph::addEdge(std::string_view name1, std::string_view name2, std::int32_t weight) {
  const EdgeRecord record{name1, name2, weight};
  // A span of one goes through the batch overload, which also holds the check for a started
  // concurrent build.
  addEdges(std::span<const EdgeRecord>(&record, 1));
}

void Graph::addEdges(std::span<const EdgeRecord> records) {
  if (concurrent_) throw std::logic_error("Graph::addEdges(records) after startConcurrentBuild");
  serial_->addEdges(records);
}

void Graph::expectInputBytes(std::uint64_t bytes) { serial_->expectInputBytes(bytes); }

std::uint32_t Graph::vertexCount() const {
  // One count or the other, not their sum: `adopt` has already been given the names added
  // serially.
  return concurrent_ ? concurrent_->vertexCount() : serial_->vertexCount();
}

void Graph::startConcurrentBuild(ThreadPool& pool, std::uint64_t expectedRecords,
                                 std::span<const std::string_view> sampleNames) {
  concurrent_ = std::make_unique<ConcurrentBuild>(pool, NameTable::randomSeed(), expectedRecords,
                                                  sampleNames);
  // Every record brings in its names, so zero vertices means there are no earlier records to hand
  // over either.
  if (serial_->vertexCount() != 0) {
    concurrent_->adopt(serial_->names(), serial_->takeRecords());
    // Only after `adopt`, which is passed these names.
    serial_->releaseNames();
  }
}

ConcurrentBuild& Graph::concurrentBuild() {
  if (!concurrent_) throw std::logic_error("Graph: a piece before startConcurrentBuild");
  return *concurrent_;
}

std::size_t Graph::beginPiece(unsigned worker) { return concurrentBuild().beginPiece(worker); }

void Graph::addEdges(unsigned worker, std::span<const EdgeRecord> records) {
  concurrentBuild().addEdges(worker, records);
}

void Graph::endPiece(unsigned worker, std::size_t piece) {
  concurrentBuild().endPiece(worker, piece);
}

void Graph::usePieces(std::span<const std::size_t> inInputOrder) {
  concurrentBuild().usePieces(inInputOrder);
}

std::int64_t Graph::minimumSpanningWeight() const& {
  if (concurrent_) {
    throw std::logic_error("Graph::minimumSpanningWeight() const& on a graph built concurrently");
  }
  return serial_->minimumSpanningWeight();
}

std::int64_t Graph::minimumSpanningWeight() && {
  if (concurrent_) {
    // Moving the build into a local empties `concurrent_` at once and frees the build on return or
    // on an exception; later calls then go to `serial_`.
    const std::unique_ptr<ConcurrentBuild> build = std::move(concurrent_);
    return build->consumeForMinimumSpanningWeight();
  }
  return serial_->consumeForMinimumSpanningWeight();
}

}  // namespace mstweight
