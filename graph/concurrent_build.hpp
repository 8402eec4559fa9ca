#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "graph/edge_record.hpp"
#include "graph/names/concurrent_name_table.hpp"
#include "graph/names/name_table.hpp"
#include "graph/records/edge.hpp"
#include "graph/records/packed_edges.hpp"
#include "memory/pod_array.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

// What Graph holds while several threads add records at once: the shared
// name table, each worker's own records, packed (packed_edges.hpp) but for
// the last few of the piece it is adding, and the pieces of input that the
// records came in, as stretches of those workers' blocks.
class ConcurrentBuild {
 public:
  // `sampleNames`: some of the input's names, if any are known (see Graph).
  ConcurrentBuild(ThreadPool& pool, NameHashSeed seed, std::uint64_t expectedRecords,
                  std::span<const std::string_view> sampleNames);

  // Takes over what a serial build has gathered: its names with their
  // ids, and its records as the first piece, before every piece in use.
  void adopt(const NameTable& names, PodArray<Edge>&& records);

  std::size_t beginPiece(unsigned worker);
  void addEdges(unsigned worker, std::span<const EdgeRecord> records);
  void endPiece(unsigned worker, std::size_t piece);
  void usePieces(std::span<const std::size_t> inInputOrder);

  // The weight of the minimum spanning forest of the pieces in use; frees
  // everything as it goes.
  std::int64_t consumeForMinimumSpanningWeight();

  // Names interned; not while workers add.
  [[nodiscard]] std::uint32_t vertexCount() const {
    return static_cast<std::uint32_t>(names_.size());
  }

 private:
  struct Piece {
    PackedEdges* records;
    std::size_t firstBlock;
    std::size_t endBlock;
  };
  // Padded so that workers appending at once do not share a cache line.
  struct WorkerEdges {
    PackedEdges packed;
    PodArray<Edge> staged;                       // the piece's latest records, not packed yet
    std::size_t checkAt = 0;                     // staged records at which repeats are sampled next
    std::size_t pieceFirstBlock = 0;             // of the piece being added
    PodArray<std::uint64_t> sample;              // the repeat sample's table, kept for the next
    PodArray<std::uint32_t> keepTable;           // the compaction's table, kept for the next
    std::atomic<std::uint64_t> recordsAdded{0};  // written by its worker only
    char padding[64];
  };

  // A log that restates the same pairs keeps only the last record of each
  // pair among a piece's staged records once a sample shows that at least
  // half are repeats, as the serial build's edge list does for the whole
  // input: memory then follows the distinct pairs. Within a piece only:
  // pieces are put in order later, and a record of weight 2147483647 stays,
  // to hide the pair's earlier ones.
  // Whether it compacted.
  bool compactIfRepeated(WorkerEdges& worker);
  void reserveWorkerRecords(std::uint64_t expectedRecords);
  void packStaged(WorkerEdges& worker);

  NameHashSeed seed_;

  ThreadPool& pool_;
  ConcurrentNameTable names_;
  std::unique_ptr<WorkerEdges[]> edges_;
  PackedEdges adoptedRecords_;
  std::mutex piecesMutex_;
  std::vector<Piece> pieces_;
  std::vector<std::size_t> order_;
  bool adopted_ = false;  // piece 0 holds adopted records
};

}  // namespace mstweight
