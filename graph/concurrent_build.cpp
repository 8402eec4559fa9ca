// The parallel schedule's build: workers intern names into the shared table
// and keep their records per piece, packed, compacting a stage of a piece
// that repeats itself;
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
#include "memory/address_space.hpp"
#include "parallel/phase_laps.hpp"

namespace mstweight {

namespace {

// A guess at the names of `records` records: one for every six records, so
// that a graph of five (the benchmark generator's) fills its table to just
// under the 0.8 at which it grows. Too few costs growths (each moves every
// name, while the threads wait), too many 25 bytes a name not met. Graphs
// with more names (a grid has one for every two records) grow into them.
std::size_t expectedNames(std::uint64_t records) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(records / 6, std::uint64_t{1} << 31));
}

// Numbered names' ids are kept for numbers below a third more than the
// records, so that a path's or a tree's vertices, numbered up to one a
// record, are all kept so (a sparser graph's numbers stop sooner); those of
// a stream, of unknown length, below 2^24 (64 MiB at most). Under an
// address-space limit, where the whole array would count, none are.
std::uint32_t numberedLimit(std::uint64_t records) {
  if (addressSpaceLimited()) return 0;
  if (records == 0) return std::uint32_t{1} << 24;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(records + records / 3 + (std::uint64_t{1} << 16), 0xFFFFFFFFU));
}

// A worker stages this many of its piece's latest records (192 KiB) before
// packing them; a stage is sampled for repeats when full and at the end of
// its piece, unless it holds fewer than kLeastRepeatCheck records, as they
// cost little. A sample costs about 2 ns a record. Stages of 64K records took
// 9 MiB more on 15 threads, 3% of a 10M-record star's peak.
constexpr std::size_t kStagedRecords = std::size_t{1} << 14;
constexpr std::size_t kLeastRepeatCheck = std::size_t{1} << 14;
// Some 4096 records a sample tell a log from a graph; its table then takes
// 128 KiB a worker (the serial build's edge list's, of 2^16, takes 2 MiB, which
// on 15 workers raised the peak of a 50M-record file by half a byte a record).
constexpr unsigned kRepeatSampleBits = 12;

}  // namespace

ConcurrentBuild::ConcurrentBuild(ThreadPool& pool, NameHashSeed seed, std::uint64_t expectedRecords,
                                 std::span<const std::string_view> sampleNames)
    : seed_(seed),
      pool_(pool),
      names_(seed, pool.size(), expectedNames(expectedRecords), numberedLimit(expectedRecords),
             sampleNames),
      edges_(std::make_unique<WorkerEdges[]>(pool.size())) {
  reserveWorkerRecords(expectedRecords);
  // Faulted in on every worker at once before the first batch: left to the
  // first lookups, the table's few huge pages were each faulted in by one
  // worker while the others waited on it. 10M uniform records on 13 CPUs
  // loaded in 133 ms against 156 (medians of 5, interleaved); a table sized
  // for far more names than come (one pair said 10M times) holds 35 MB more.
  names_.faultIn(pool);
  if (expectedRecords == 0) return;
  names_.watchProgress([this, expectedRecords] {
    std::uint64_t added = 0;
    for (unsigned w = 0; w < pool_.size(); ++w) {
      added += edges_[w].recordsAdded.load(std::memory_order_relaxed);
    }
    return std::min(1.0, static_cast<double>(added) / static_cast<double>(expectedRecords));
  });
}

void ConcurrentBuild::reserveWorkerRecords(std::uint64_t expectedRecords) {
  // Each worker's arrays are allocated here (PackedEdges::reserve says how
  // far), so that they do not grow while the workers fault memory in: on 15
  // CPUs at 1M records their growths were half of the run's 300-odd mappings.
  const std::uint64_t share = expectedRecords / pool_.size() * 5 / 4;
  for (unsigned w = 0; w < pool_.size(); ++w) {
    edges_[w].staged.reserve(kStagedRecords + ConcurrentNameTable::kBatchSize);
    edges_[w].sample.reserve(std::size_t{4} << kRepeatSampleBits);
    // Under an address-space limit a reservation counts in full; where the
    // system commits no more address space, the records grow as they come.
    if (!addressSpaceLimited()) {
      try {
        edges_[w].packed.reserve(share);
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }
}

void ConcurrentBuild::adopt(const NameTable& names, PodArray<Edge>&& records) {
  names_.adoptionAhead(names.size());
  names.forEachName([this](std::string_view name, std::uint32_t id) { names_.adopt(name, id); });
  names_.adoptionDone(names.size());
  adoptedRecords_.append(records.data(), records.size());
  records = PodArray<Edge>();
  pieces_.push_back({&adoptedRecords_, 0, adoptedRecords_.blockCount()});
  adopted_ = true;
}

std::size_t ConcurrentBuild::beginPiece(unsigned worker) {
  WorkerEdges& own = edges_[worker];
  own.pieceFirstBlock = own.packed.blockCount();
  own.checkAt = kStagedRecords;
  const std::lock_guard lock(piecesMutex_);
  pieces_.push_back({&own.packed, own.pieceFirstBlock, own.pieceFirstBlock});
  return pieces_.size() - 1;
}

void ConcurrentBuild::endPiece(unsigned worker, std::size_t piece) {
  WorkerEdges& own = edges_[worker];
  if (own.staged.size() >= kLeastRepeatCheck) compactIfRepeated(own);
  packStaged(own);
  const std::lock_guard lock(piecesMutex_);
  pieces_[piece].endBlock = own.packed.blockCount();
}

bool ConcurrentBuild::compactIfRepeated(WorkerEdges& worker) {
  const std::size_t count = worker.staged.size();
  // The compaction's table holds 32-bit positions.
  if (count >= std::numeric_limits<std::uint32_t>::max() ||
      repeatShare(worker.staged.data(), count, seed_, worker.sample, kRepeatSampleBits) < 0.5) {
    return false;
  }
  worker.staged.resize(keepLastOfEachPair(worker.staged.data(), count, seed_, worker.keepTable));
  return true;
}

void ConcurrentBuild::packStaged(WorkerEdges& worker) {
  worker.packed.append(worker.staged.data(), worker.staged.size());
  worker.staged.resize(0);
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
  own.recordsAdded.store(own.recordsAdded.load(std::memory_order_relaxed) + records.size(),
                         std::memory_order_relaxed);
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
        own.staged.push_back(a < b ? Edge{a, b, batch[i].weight} : Edge{b, a, batch[i].weight});
      }
    }
    // A stage that repeats itself stays, to be compacted again once it has
    // doubled, so that a piece of pairs said again and again keeps only its
    // distinct pairs, however many; one that does not is packed.
    if (own.staged.size() >= own.checkAt) {
      if (compactIfRepeated(own)) {
        own.checkAt = std::max(kStagedRecords, 2 * own.staged.size());
      } else {
        packStaged(own);
        own.checkAt = kStagedRecords;
      }
    }
  }
}

std::int64_t ConcurrentBuild::consumeForMinimumSpanningWeight() {
  const std::uint32_t vertices = names_.idSpace();
  names_.release(pool_);
  lapPhase("names released");
  std::vector<EdgeRun> runs;
  runs.reserve(order_.size());
  for (const std::size_t p : order_) {
    const Piece& piece = pieces_[p];
    runs.push_back({piece.records, piece.firstBlock, piece.endBlock - piece.firstBlock});
  }
  for (unsigned w = 0; w < pool_.size(); ++w) {
    edges_[w].staged = PodArray<Edge>();
    edges_[w].sample = PodArray<std::uint64_t>();
    edges_[w].keepTable = PodArray<std::uint32_t>();
    edges_[w].packed.unmapSpare();
  }
  adoptedRecords_.unmapSpare();
  EdgeBuckets buckets = bucketEdges(runs, vertices, pool_, [this] {
    for (unsigned w = 0; w < pool_.size(); ++w) edges_[w].packed = PackedEdges();
    adoptedRecords_ = PackedEdges();
  });
  return boruvkaTotal(std::move(buckets), pool_);
}

}  // namespace mstweight
