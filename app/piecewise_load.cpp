// A regular file read in input pieces on all workers at once: pieces parsed
// on the guess that they start at a record, or read for how they end from
// each entry phase; the pieces chained in input order; and the pieces whose
// entry the chain settled parsed once more, all at once, with the record
// carried into each.
#include "app/piecewise_load.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <span>
#include <string_view>
#include <vector>

#include "app/edge_list_reader.hpp"
#include "app/file_range.hpp"
#include "app/phase_scan.hpp"
#include "app/piece_parse.hpp"
#include "app/whitespace_scan.hpp"

namespace mstweight {

namespace {

// The bytes at the start of a file whose lines tell whether it holds records
// one (or a few) a line.
constexpr std::size_t kSampleBytes = 4096;

// The scan's buffer: its tokens are found and checked while it is in the
// cache, and a scan whose every entry phase ends the input early reads
// little past it.
constexpr std::size_t kScanBlockBytes = std::size_t{64} << 10;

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
        states_(pieces_) {}

  LoadOutcome run() {
    scanning_ = !startHoldsRecordsPerLine();
    Chain chain;
    for (std::size_t k = 0; k < pieces_;) {
      const PieceState& piece = states_[k];
      if (!piece.readyFor(chain.open.count)) {
        // Where a record runs on into the piece, or a guess proved wrong,
        // records do not end at line ends: the pieces from here on are
        // scanned.
        if (chain.open.count != 0 || piece.guessed) scanning_ = true;
        runPass(k);
        continue;
      }
      const PieceChain::Step step = take(k, chain);
      if (step == PieceChain::Step::readError) return LoadOutcome::readError;
      if (step == PieceChain::Step::ended) break;
      ++k;
    }
    if (!parseSettled(chain)) return LoadOutcome::readError;
    graph_.usePieces(chain.order);
    return LoadOutcome::finished;
  }

 private:
  // What the passes found of one piece.
  struct PieceState {
    bool located = false;
    bool empty = false;
    bool unreadable = false;  // a read error where it starts
    bool guessed = false;     // parsed as if it started at a record: `guess`
    bool scanned = false;     // read from each entry phase: `exits`
    PieceResult guess;
    std::array<PhaseExit, 3> exits;

    // Whether the chain can take it with `openNames` names carried in.
    [[nodiscard]] bool readyFor(std::size_t openNames) const {
      return located && (empty || unreadable || scanned || (guessed && openNames == 0));
    }
  };

  // A piece the chain reached through its scan, to be parsed with `open`.
  struct Settle {
    std::size_t piece;
    std::size_t slot;  // its place in the order
    OpenRecord open;
  };

  // The pieces taken in input order so far.
  struct Chain {
    OpenRecord open;                 // the record they end inside
    std::vector<std::size_t> order;  // the graph's pieces that count
    std::vector<Settle> settle;      // still to be parsed
  };

  // Takes piece k, guessed where it starts at a record, scanned otherwise.
  PieceChain::Step take(std::size_t k, Chain& chain);

  // Whether the lines of the first bytes hold whole records: then pieces cut
  // at line feeds start at records, and are parsed at once on that guess.
  bool startHoldsRecordsPerLine() {
    char sample[kSampleBytes];
    std::size_t filled = 0;
    while (filled < sizeof sample) {
      const std::ptrdiff_t got = file_.readAt(sample + filled, sizeof sample - filled, filled);
      if (got <= 0) break;  // a read error is met again, by the first piece
      filled += static_cast<std::size_t>(got);
    }
    const std::string_view start(sample, filled);
    // A sample inside the first token tells nothing of the lines. Parsing
    // from the start is right whatever they are, and reads a token of many
    // pieces once, where scanning it first would read it, and copy it, more.
    if (!start.empty() && std::none_of(start.begin(), start.end(), isSpace)) return true;
    return linesHoldWholeRecords(start);
  }

  FileRange rangeOf(std::size_t k) { return FileRange(file_, k, pieceBytes_, pieces_ - 1); }

  // Locates piece k and then guesses or scans it; whether it ends the input
  // whatever comes before it, and whether it ended inside a record as
  // guessed.
  struct Outcome {
    bool endsInput = false;
    bool leftRecordOpen = false;
  };
  // `after` is the piece this worker processes next (pieces_ if none).
  Outcome process(unsigned worker, std::size_t k, bool scan, std::size_t after);

  // Processes pieces from `first` on until one ends the input; guessed ones
  // until one of them ends inside a record, scanned ones after that.
  void runPass(std::size_t first);

  // Parses the chain's pieces to settle at once, each into the place of the
  // order kept for it; false on a read error.
  bool parseSettled(Chain& chain);

  PositionalSource& file_;
  std::uint64_t pieceBytes_;
  std::size_t pieces_;
  std::size_t blockBytes_;
  ThreadPool& pool_;
  Graph& graph_;
  std::vector<PieceState> states_;
  bool scanning_ = false;
};

PiecewiseLoad::Outcome PiecewiseLoad::process(unsigned worker, std::size_t k, bool scan,
                                              std::size_t after) {
  PieceState& piece = states_[k];
  FileRange range = rangeOf(k);
  if (after < pieces_) range.readNext(after);
  piece.located = true;
  piece.unreadable = !range.locate();
  piece.empty = !piece.unreadable && range.empty();
  if (piece.unreadable) return Outcome{true, false};
  if (piece.empty) return Outcome{};
  if (!scan) {
    piece.guess = parsePiece(range, blockBytes_, {}, worker, graph_);
    piece.guessed = true;
    const bool ends =
        piece.guess.readError || piece.guess.ending == EdgeListReader::Ending::badRecord;
    return Outcome{ends, EdgeListReader::namesCarried(piece.guess.ending) != 0};
  }
  piece.exits = scanPhases(range, std::min(blockBytes_, kScanBlockBytes));
  const bool endsWhatever =
      std::all_of(piece.exits.begin(), piece.exits.end(), [](const PhaseExit& exit) {
        return exit.readError || exit.ending == EdgeListReader::Ending::badRecord;
      });
  piece.scanned = true;
  return Outcome{endsWhatever, false};
}

void PiecewiseLoad::runPass(std::size_t first) {
  std::atomic<std::size_t> next{first};
  std::atomic<std::size_t> stopAt{pieces_};
  std::atomic<bool> scanning{scanning_};
  const auto lowerStop = [&stopAt](std::size_t to) {
    std::size_t seen = stopAt.load(std::memory_order_relaxed);
    while (to < seen && !stopAt.compare_exchange_weak(seen, to, std::memory_order_relaxed)) {
    }
  };
  // Where the file reads ahead, each worker claims its next piece as it
  // starts one, so that the next piece's first bytes are read while this one
  // is parsed: on the billion-record file read around the page cache, 15
  // threads each waited for the first window of 1700 pieces of 16 MiB.
  // Elsewhere a piece is claimed only once the last is done, which shares
  // few pieces evenly.
  const bool claimAhead = file_.readsAhead();
  pool_.run([&](unsigned worker) {
    const auto claim = [&next] { return next.fetch_add(1, std::memory_order_relaxed); };
    std::size_t after = claimAhead ? claim() : pieces_;
    while (true) {
      const std::size_t k = claimAhead ? after : claim();
      if (k >= stopAt.load(std::memory_order_relaxed)) return;
      if (claimAhead) after = claim();
      const bool scan = scanning.load(std::memory_order_relaxed);
      // A piece scanned already keeps its scan; one guessed is scanned too.
      const PieceState& piece = states_[k];
      if (piece.scanned || (piece.guessed && !scan) ||
          (piece.located && (piece.empty || piece.unreadable))) {
        continue;
      }
      Outcome outcome;
      try {
        outcome = process(worker, k, scan, after);
      } catch (...) {
        lowerStop(0);  // the others stop too: the run has failed
        throw;
      }
      if (outcome.endsInput) lowerStop(k + 1);
      // Records do not end at line ends here: the pieces after it would
      // mostly be guessed wrong.
      if (outcome.leftRecordOpen) scanning.store(true, std::memory_order_relaxed);
    }
  });
  scanning_ = scanning.load(std::memory_order_relaxed);
}

PieceChain::Step PiecewiseLoad::take(std::size_t k, Chain& chain) {
  PieceState& piece = states_[k];
  if (piece.unreadable) return PieceChain::Step::readError;
  if (piece.empty) return PieceChain::Step::next;
  EdgeListReader::Ending ending = EdgeListReader::Ending::betweenRecords;
  if (piece.guessed && chain.open.count == 0) {
    if (piece.guess.readError) return PieceChain::Step::readError;
    chain.order.push_back(piece.guess.piece);
    ending = piece.guess.ending;
    chain.open = OpenRecord{EdgeListReader::namesCarried(ending), std::move(piece.guess.names)};
  } else {
    PhaseExit& exit = piece.exits[chain.open.count];
    if (exit.readError) return PieceChain::Step::readError;
    ending = exit.ending;
    Settle settle{k, chain.order.size(), std::move(chain.open)};
    chain.order.push_back(0);  // for the piece its parse makes
    if (ending != EdgeListReader::Ending::badRecord) {
      chain.open = afterStretch(settle.open, std::move(exit));
    }
    chain.settle.push_back(std::move(settle));
    piece.exits = {};  // nor are the other phases' names needed
  }
  return ending == EdgeListReader::Ending::badRecord ? PieceChain::Step::ended
                                                     : PieceChain::Step::next;
}

bool PiecewiseLoad::parseSettled(Chain& chain) {
  if (chain.settle.empty()) return true;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  pool_.run([&](unsigned worker) {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= chain.settle.size()) return;
      const Settle& settle = chain.settle[i];
      const std::string_view names[2] = {settle.open.names[0], settle.open.names[1]};
      try {
        FileRange range = rangeOf(settle.piece);
        PieceResult result;
        result.readError = !range.locate();
        if (!result.readError) {
          result = parsePiece(range, blockBytes_,
                              std::span<const std::string_view>(names, settle.open.count), worker,
                              graph_);
        }
        if (result.readError) failed.store(true, std::memory_order_relaxed);
        chain.order[settle.slot] = result.piece;
      } catch (...) {
        failed.store(true, std::memory_order_relaxed);  // the others stop too
        throw;
      }
    }
  });
  return !failed.load(std::memory_order_relaxed);
}

}  // namespace

LoadOutcome loadPiecewise(PositionalSource& file, std::uint64_t bytes, std::uint64_t pieceBytes,
                          std::size_t blockBytes, ThreadPool& pool, Graph& graph) {
  return PiecewiseLoad(file, bytes, pieceBytes, blockBytes, pool, graph).run();
}

}  // namespace mstweight
