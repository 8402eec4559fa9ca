#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "graph/edge_record.hpp"
#include "graph/names/name_table.hpp"
#include "graph/records/edge_list.hpp"

namespace mstweight {

class ConcurrentBuild;
class ThreadPool;

// An undirected graph whose vertices are named by byte strings and whose edges
// carry 32-bit signed weights, and the weight of its minimum spanning forest.
class Graph {
 public:
  Graph() : Graph(NameTable::randomSeed()) {}
  // A fixed seed for the hash tables makes runs repeatable, for tests.
  explicit Graph(NameHashSeed seed);
  Graph(Graph&&) noexcept;
  Graph& operator=(Graph&&) noexcept;
  ~Graph();

  // Records the edge name1-name2 of `weight`. Both names, any byte strings
  // (the empty one too), become vertices. A pair given again, in either
  // order, keeps the weight of its later record. A self-loop adds its vertex
  // and never counts.
  void addEdge(std::string_view name1, std::string_view name2, std::int32_t weight);

  // addEdge for each record in order; faster than one call per record.
  void addEdges(std::span<const EdgeRecord> records);

  // A hint that the records to come take about `bytes` bytes of text: lets
  // the name table take its size early instead of growing into it. Never
  // changes a result, whatever the bytes really are.
  void expectInputBytes(std::uint64_t bytes) { expectedBytes_ = bytes; }

  [[nodiscard]] std::uint32_t vertexCount() const { return names_.size(); }

  // Building from the workers of `pool` at once, for an input of about
  // `expectedRecords` records (0: unknown), instead of through addEdges. The input is cut into
  // pieces; a worker adds the records of one piece at a time, in input order, between beginPiece
  // and endPiece, and at the end usePieces says which pieces count and in what order they stand in
  // the input. Records of a piece left out count for nothing; their names may stay as vertices
  // without edges, which weigh nothing. The spanning weight is then found on the pool as well (by
  // Borůvka's algorithm, whose total is the same by construction). Records
  // added through addEdges before the start stand before every piece.
  void startConcurrentBuild(ThreadPool& pool, std::uint64_t expectedRecords);
  // Thread-safe for distinct workers, as are addEdges and endPiece.
  std::size_t beginPiece(unsigned worker);
  void addEdges(unsigned worker, std::span<const EdgeRecord> records);
  void endPiece(unsigned worker, std::size_t piece);
  void usePieces(std::span<const std::size_t> inInputOrder);

  // Returns the total weight of a minimum spanning forest, found with Prim's
  // algorithm: for a connected graph the weight of a minimum spanning tree,
  // otherwise the sum of the minimum spanning tree weights of the components.
  // An edge of weight 2147483647 never joins a tree. A graph without edges
  // (or without vertices) weighs 0. The sum is exact: it is 64-bit and never
  // wraps. The graph is not modified, so a second call returns the same.
  // Not for a graph built concurrently, which only the overload below reads.
  [[nodiscard]] std::int64_t minimumSpanningWeight() const&;

  // The same, for a graph that is not needed afterwards: the names are freed
  // before the computation and the edge records while the adjacency is built
  // from them, so that names, records and adjacency are never all held at
  // once. Leaves the graph empty.
  [[nodiscard]] std::int64_t minimumSpanningWeight() &&;

 private:
  // Names at which the name table is first sized from the input's length.
  static constexpr std::uint32_t kSizeFromNames = std::uint32_t{1} << 14;

  void sizeNamesFromHint(std::span<const EdgeRecord> records, std::uint32_t newNames);

  NameTable names_;
  EdgeList edges_;                               // self-loops are not kept
  std::unique_ptr<ConcurrentBuild> concurrent_;  // only while built by several workers
  // 0 when there is no hint, or once it has been used.
  std::uint64_t expectedBytes_ = 0;
  std::uint64_t recordsSeen_ = 0;
  std::uint64_t estimatedRecords_ = 0;         // 0 until the table is first sized
  std::uint64_t nextSizing_ = kSizeFromNames;  // names at which it is sized next
  double newNameShare_ = 1.0;                  // of the recent lookups, those that found a new name
  std::uint64_t sampledRecords_ = 0;
  std::uint64_t sampledBytes_ = 0;
};

}  // namespace mstweight
