#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "graph/edge_record.hpp"

namespace mstweight {

class ConcurrentBuild;
class SerialBuild;
class ThreadPool;
struct NameHashSeed;

// An undirected graph whose vertices are named by byte strings and whose edges
// carry 32-bit signed weights, and the weight of its minimum spanning forest.
//
// One pipeline, two schedules: names are interned to ids, the records of ids
// are reduced to the distinct pairs (a pair's last record wins), and the
// forest is found over those. On one thread (addEdges) the names go into one
// table and the forest is found by Prim's algorithm; on a pool of workers
// (startConcurrentBuild and the calls after it) into one shared table, and
// the forest is found by Borůvka's algorithm. The total is the same by
// construction: the weight of a minimum spanning forest is unique.
class Graph {
 public:
  Graph();  // hash tables seeded from the system's random source
  // A fixed seed for the hash tables makes runs repeatable, for tests.
  explicit Graph(NameHashSeed seed);
  // A graph moved from may only be assigned to or destroyed.
  Graph(Graph&&) noexcept;
  Graph& operator=(Graph&&) noexcept;
  ~Graph();

  // Records the edge name1-name2 of `weight`. Both names, any byte strings
  // (the empty one too), become vertices. A pair given again, in either
  // order, keeps the weight of its later record. A self-loop adds its vertex
  // and never counts. Not once a concurrent build has started (see addEdges).
  void addEdge(std::string_view name1, std::string_view name2, std::int32_t weight);

  // addEdge for each record in order; faster than one call per record. Not
  // once a concurrent build has started (throws std::logic_error).
  void addEdges(std::span<const EdgeRecord> records);

  // A hint that the records to come take about `bytes` bytes of text: lets
  // the name table take its size early instead of growing into it. Never
  // changes a result, whatever the bytes really are.
  void expectInputBytes(std::uint64_t bytes);

  // Distinct names so far. For a concurrent build, not while workers add.
  [[nodiscard]] std::uint32_t vertexCount() const;

  // Building from the workers of `pool` at once, for an input of about
  // `expectedRecords` records (0: unknown), instead of through addEdges. The
  // input is cut into pieces; a worker adds the records of one piece at a
  // time, in input order, between beginPiece and endPiece, and at the end
  // usePieces says which pieces count and in what order they stand in the
  // input. Records of a piece left out count for nothing; their names may
  // stay as vertices without edges, which weigh nothing. Records added
  // through addEdges before the start stand before every piece. The calls
  // below throw std::logic_error before the start. `sampleNames`, some names
  // the input holds, its first one first, let the shared table choose how to
  // keep names; they never change a result, whatever the names really are.
  void startConcurrentBuild(ThreadPool& pool, std::uint64_t expectedRecords,
                            std::span<const std::string_view> sampleNames = {});
  // Thread-safe for distinct workers, as are addEdges and endPiece.
  std::size_t beginPiece(unsigned worker);
  void addEdges(unsigned worker, std::span<const EdgeRecord> records);
  void endPiece(unsigned worker, std::size_t piece);
  void usePieces(std::span<const std::size_t> inInputOrder);

  // Returns the total weight of a minimum spanning forest: for a connected
  // graph the weight of a minimum spanning tree, otherwise the sum of the
  // minimum spanning tree weights of the components. An edge of weight
  // 2147483647 never joins a tree. A graph without edges (or without
  // vertices) weighs 0. The sum is exact: it is 64-bit and never wraps. The
  // graph is not modified, so a second call returns the same. A graph built
  // concurrently is read only by the overload below (this one throws
  // std::logic_error).
  [[nodiscard]] std::int64_t minimumSpanningWeight() const&;

  // The same, for a graph that is not needed afterwards: the names are freed
  // before the computation and the edge records while the pairs are built
  // from them, so that names, records and pairs are never all held at once.
  // Leaves the graph empty.
  [[nodiscard]] std::int64_t minimumSpanningWeight() &&;

 private:
  ConcurrentBuild& concurrentBuild();

  std::unique_ptr<SerialBuild> serial_;          // emptied once a concurrent build takes over
  std::unique_ptr<ConcurrentBuild> concurrent_;  // only while built by several workers
};

}  // namespace mstweight
