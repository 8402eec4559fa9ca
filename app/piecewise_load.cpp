// A regular file read in input pieces on all workers at once, in passes, and
// the pieces chained in input order.
#include "app/piecewise_load.hpp"

#include <atomic>
#include <span>
#include <string_view>
#include <vector>

#include "app/edge_list_reader.hpp"
#include "app/file_range.hpp"
#include "app/piece_parse.hpp"

namespace mstweight {

namespace {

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
    PieceChain chain;
    for (std::size_t k = 0; k < pieces_;) {
      if (!results_[k].parsed) {
        runPass(k);
        continue;
      }
      const PieceChain::Step step = chain.take(
          results_[k],
          [this, k](std::span<const std::string_view> carried) { return parse(0, k, carried); });
      if (step == PieceChain::Step::readError) return LoadOutcome::readError;
      if (step == PieceChain::Step::ended) break;
      ++k;
    }
    graph_.usePieces(chain.order());
    return LoadOutcome::finished;
  }

 private:
  PieceResult parse(unsigned worker, std::size_t k, std::span<const std::string_view> carried) {
    FileRange range(file_, k, pieceBytes_, k + 1 == pieces_);
    PieceResult result;
    result.parsed = true;
    if (!range.locate()) {
      result.readError = true;
      return result;
    }
    if (range.empty()) {
      result.empty = true;
      return result;
    }
    return parsePiece(range, blockBytes_, carried, worker, graph_);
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
