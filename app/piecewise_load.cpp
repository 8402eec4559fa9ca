#include "app/piecewise_load.hpp"

#include <array>
#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/edge_list_reader.hpp"
#include "app/file_range.hpp"

namespace mstweight {

namespace {

struct PieceResult {
  bool parsed = false;  // by some pass
  bool empty = false;
  bool readError = false;
  EdgeListReader::Ending ending = EdgeListReader::Ending::betweenRecords;
  std::size_t piece = 0;  // the graph's
  // The names of the record it ends inside (oneName: the first only).
  std::array<std::string, 2> names;
};

class PiecewiseLoad {
 public:
  PiecewiseLoad(PositionalSource& file, std::uint64_t bytes, std::uint64_t pieceBytes,
                std::size_t blockBytes, ThreadPool& pool, Graph& graph)
      : file_(file),
        pieceBytes_(pieceBytes == 0 ? 1 : pieceBytes),
        pieces_(static_cast<std::size_t>(bytes / pieceBytes_ + 1)),
        blockBytes_(blockBytes),
        pool_(pool),
        graph_(graph),
        results_(pieces_) {}

  LoadOutcome run() {
    std::vector<std::size_t> order;
    std::string carried[2];
    std::size_t carriedCount = 0;
    for (std::size_t k = 0; k < pieces_;) {
      if (!results_[k].parsed) {
        runPass(k);
        continue;
      }
      PieceResult& result = results_[k];
      if (result.empty && !result.readError) {
        ++k;
        continue;
      }
      if (carriedCount != 0) {
        // It goes on with the record the piece before ends inside.
        const std::string_view names[2] = {carried[0], carried[1]};
        result = parse(0, k, std::span<const std::string_view>(names, carriedCount));
        carriedCount = 0;
      }
      if (result.readError) return LoadOutcome::readError;
      order.push_back(result.piece);
      if (result.ending == EdgeListReader::Ending::badRecord) break;
      if (result.ending == EdgeListReader::Ending::oneName ||
          result.ending == EdgeListReader::Ending::twoNames) {
        carriedCount = result.ending == EdgeListReader::Ending::oneName ? 1 : 2;
        carried[0] = std::move(result.names[0]);
        carried[1] = std::move(result.names[1]);
      }
      ++k;
    }
    // A record still open at the end of the file is incomplete: dropped.
    graph_.usePieces(order);
    return LoadOutcome::finished;
  }

 private:
  PieceResult parse(unsigned worker, std::size_t k, std::span<const std::string_view> carried) {
    PieceResult result;
    result.parsed = true;
    FileRange range(file_, k, pieceBytes_, k + 1 == pieces_);
    if (!range.locate()) {
      result.readError = true;
      return result;
    }
    if (range.empty()) {
      result.empty = true;
      return result;
    }
    result.piece = graph_.beginPiece(worker);
    EdgeListReader reader(range, blockBytes_, carried);
    const EdgeListReader::Outcome outcome = reader.forEachBatch(
        [this, worker](std::span<const EdgeRecord> batch) { graph_.addEdges(worker, batch); });
    graph_.endPiece(worker, result.piece);
    result.readError = outcome == EdgeListReader::Outcome::readError;
    result.ending = reader.ending();
    if (result.ending == EdgeListReader::Ending::oneName ||
        result.ending == EdgeListReader::Ending::twoNames) {
      result.names[0] = std::string(reader.unfinishedRecord().name1);
      if (result.ending == EdgeListReader::Ending::twoNames) {
        result.names[1] = std::string(reader.unfinishedRecord().name2);
      }
    }
    return result;
  }

  // Parses pieces from `first` on, each on the guess that it starts at a
  // record, until one ends the input as parsed.
  void runPass(std::size_t first) {
    std::atomic<std::size_t> next{first};
    std::atomic<std::size_t> stopAt{pieces_};
    const auto lowerStop = [&stopAt](std::size_t to) {
      std::size_t seen = stopAt.load(std::memory_order_relaxed);
      while (to < seen && !stopAt.compare_exchange_weak(seen, to, std::memory_order_relaxed)) {
      }
    };
    pool_.run([&](unsigned worker) {
      while (true) {
        const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= stopAt.load(std::memory_order_relaxed)) return;
        try {
          results_[k] = parse(worker, k, {});
        } catch (...) {
          lowerStop(0);  // the others stop too: the run has failed
          throw;
        }
        if (results_[k].readError || results_[k].ending == EdgeListReader::Ending::badRecord) {
          lowerStop(k + 1);
        }
      }
    });
  }

  PositionalSource& file_;
  std::uint64_t pieceBytes_;
  std::size_t pieces_;
  std::size_t blockBytes_;
  ThreadPool& pool_;
  Graph& graph_;
  std::vector<PieceResult> results_;
};

}  // namespace

LoadOutcome loadPiecewise(PositionalSource& file, std::uint64_t bytes, std::uint64_t pieceBytes,
                          std::size_t blockBytes, ThreadPool& pool, Graph& graph) {
  return PiecewiseLoad(file, bytes, pieceBytes, blockBytes, pool, graph).run();
}

}  // namespace mstweight
