// The parallel schedule's build: workers intern names into the shared table
// and keep their records per piece, compacting a piece that repeats itself;
// then the pieces in use are bucketed into distinct pairs and Borůvka's
// rounds find the forest.
#include "graph/concurrent_build.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "graph/forest/boruvka_forest.hpp"
#include "graph/pairs/edge_bucketing.hpp"
#include "graph/records/edge_list.hpp"

namespace mstweight {

namespace {

// A guess at the names of `records` records: one for every six records, so
// that a graph of five (the benchmark generator's) fills its table to just
// under the half at which it doubles. Too few costs a doubling (about 20 ms
// per million names on 15 threads, and for a moment both tables), too many
// 32 bytes a name not met. Graphs with more names (a grid has one for every
// two records) grow into them.
std::size_t expectedNames(std::uint64_t records) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(records / 6, std::uint64_t{1} << 31));
}

// A piece is sampled for repeats at its end, and a long one (a file read in
// one piece) also from this many records (12 MiB) on, whenever they have
// doubled since; one of fewer than kLastRepeatCheck records is left as it
// is, as it costs little. A sample costs about 2 ns a record.
constexpr std::size_t kFirstRepeatCheck = std::size_t{1} << 20;
constexpr std::size_t kLastRepeatCheck = std::size_t{1} << 14;
// Some 4096 records a sample tell a log from a graph; its table then takes
// 128 KiB a worker (the serial build's edge list's, of 2^16, takes 2 MiB, which
// on 15 workers raised the peak of a 50M-record file by half a byte a record).
constexpr unsigned kRepeatSampleBits = 12;

}  // namespace

ConcurrentBuild::ConcurrentBuild(ThreadPool& pool, NameHashSeed seed, std::uint64_t expectedRecords)
    : seed_(seed),
      pool_(pool),
      names_(seed, pool.size(), expectedNames(expectedRecords)),
      edges_(std::make_unique<WorkerEdges[]>(pool.size())) {}

void ConcurrentBuild::adopt(const NameTable& names, PodArray<Edge>&& records) {
  names.forEachName([this](std::string_view name, std::uint32_t id) { names_.adopt(name, id); });
  names_.adoptionDone(names.size());
  const std::size_t count = records.size();
  edges_[0].edges = std::move(records);
  pieces_.push_back({0, 0, count});
  adopted_ = true;
}

std::size_t ConcurrentBuild::beginPiece(unsigned worker) {
  WorkerEdges& own = edges_[worker];
  own.pieceBegin = own.edges.size();
  own.checkAt = kFirstRepeatCheck;
  const std::lock_guard lock(piecesMutex_);
  pieces_.push_back({worker, own.pieceBegin, own.pieceBegin});
  return pieces_.size() - 1;
}

void ConcurrentBuild::endPiece(unsigned worker, std::size_t piece) {
  WorkerEdges& own = edges_[worker];
  if (own.edges.size() - own.pieceBegin >= kLastRepeatCheck) compactIfRepeated(own);
  const std::lock_guard lock(piecesMutex_);
  pieces_[piece].end = own.edges.size();
}

void ConcurrentBuild::compactIfRepeated(WorkerEdges& worker) {
  Edge* piece = worker.edges.data() + worker.pieceBegin;
  const std::size_t count = worker.edges.size() - worker.pieceBegin;
  std::size_t kept = count;
  // The compaction's table holds 32-bit positions.
  if (count < std::numeric_limits<std::uint32_t>::max() &&
      repeatShare(piece, count, seed_, worker.sample, kRepeatSampleBits) >= 0.5) {
    kept = keepLastOfEachPair(piece, count, seed_);
    worker.edges.resize(worker.pieceBegin + kept);
  }
  worker.checkAt = std::max(kFirstRepeatCheck, 2 * kept);
}

void ConcurrentBuild::usePieces(std::span<const std::size_t> inInputOrder) {
  order_.clear();
  if (adopted_) order_.push_back(0);
  order_.insert(order_.end(), inInputOrder.begin(), inInputOrder.end());
}

void ConcurrentBuild::addEdges(unsigned worker, std::span<const EdgeRecord> records) {
  // The batching of SerialBuild::addEdges, by hand as there: through a shared
  // helper taking a lambda, the serial loop ran 10% more instructions.
  constexpr std::size_t kRecordsPerBatch = ConcurrentNameTable::kBatchSize / 2;
  std::string_view names[ConcurrentNameTable::kBatchSize];
  std::uint32_t ids[ConcurrentNameTable::kBatchSize];
  WorkerEdges& own = edges_[worker];
  while (!records.empty()) {
    const std::span<const EdgeRecord> batch =
        records.first(std::min(records.size(), kRecordsPerBatch));
    records = records.subspan(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      names[2 * i] = batch[i].name1;
      names[2 * i + 1] = batch[i].name2;
    }
    names_.internBatch(worker, names, 2 * batch.size(), ids);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const std::uint32_t a = ids[2 * i];
      const std::uint32_t b = ids[2 * i + 1];
      // A self-loop keeps only its vertex, as in the serial build.
      if (a != b) {
        own.edges.push_back(a < b ? Edge{a, b, batch[i].weight} : Edge{b, a, batch[i].weight});
      }
    }
    if (own.edges.size() - own.pieceBegin >= own.checkAt) compactIfRepeated(own);
  }
}

std::int64_t ConcurrentBuild::consumeForMinimumSpanningWeight() {
  const std::uint32_t vertices = names_.idSpace();
  names_.release();
  std::vector<EdgeRun> runs;
  runs.reserve(order_.size());
  for (const std::size_t p : order_) {
    const Piece& piece = pieces_[p];
    runs.push_back({&edges_[piece.worker].edges, piece.begin, piece.end - piece.begin});
  }
  EdgeBuckets buckets = bucketEdges(runs, vertices, pool_, [this] {
    for (unsigned w = 0; w < pool_.size(); ++w) edges_[w].edges = PodArray<Edge>();
  });
  return boruvkaTotal(std::move(buckets), pool_);
}

}  // namespace mstweight
