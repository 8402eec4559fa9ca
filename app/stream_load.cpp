// The stream load: its head read by one reader as on one CPU, then the rest
// read by worker 0 into input pieces that all workers parse and chain.
#include "app/stream_load.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "app/edge_list_reader.hpp"
#include "app/piece_parse.hpp"
#include "app/weight_grammar.hpp"
#include "app/whitespace_scan.hpp"
#include "graph/edge_record.hpp"
#include "memory/large_blocks.hpp"

namespace mstweight {

namespace {

// Serves the stream as it is until `threshold` bytes have come; from then on
// only up to the last line feed of what it reads, keeping the rest, and then
// the end. Once switched(), the one reader has read exactly the bytes before
// rest().
class HeadSource final : public ByteSource {
 public:
  HeadSource(ByteSource& stream, std::uint64_t threshold) : stream_(stream), left_(threshold) {}

  std::ptrdiff_t readSome(char* into, std::size_t capacity) override {
    if (switched_) return 0;
    const std::ptrdiff_t got = stream_.readSome(into, capacity);
    if (got <= 0) return got;
    const auto bytes = static_cast<std::size_t>(got);
    if (bytes < left_) {
      left_ -= bytes;
      return got;
    }
    left_ = 0;
    const char* feed = nullptr;
    for (const char* p = into + bytes; p != into; --p) {
      if (p[-1] == '\n') {
        feed = p;
        break;
      }
    }
    if (feed == nullptr) return got;  // inside a line: on to its end
    rest_.assign(feed, static_cast<std::size_t>(into + bytes - feed));
    switched_ = true;
    return feed - into;
  }

  [[nodiscard]] bool switched() const { return switched_; }
  std::string& rest() { return rest_; }

 private:
  ByteSource& stream_;
  std::uint64_t left_;
  bool switched_ = false;
  std::string rest_;
};

// A piece's bytes, served to its reader.
class PieceBytes final : public ByteSource {
 public:
  explicit PieceBytes(std::string_view bytes) : bytes_(bytes) {}
  std::ptrdiff_t readSome(char* into, std::size_t capacity) override {
    const std::size_t n = std::min(capacity, bytes_.size());
    std::memcpy(into, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string_view bytes_;
};

class StreamLoad {
 public:
  // A writer that has sent nothing for kShortWaitMs is slower than the
  // workers; one that has sent nothing for kPauseMs more is pausing. Waiting
  // for the chain at every empty pipe instead would hold the writer to the
  // pace of the workers' slowest piece.
  static constexpr int kShortWaitMs = 1;
  static constexpr int kPauseMs = 20;

  StreamLoad(InterruptibleSource& source, std::string pending,
             std::span<const std::string_view> carried, std::uint64_t pieceBytes,
             std::size_t blockBytes, ThreadPool& pool, Graph& graph)
      : source_(source),
        pending_(std::move(pending)),
        pieceBytes_(std::max<std::uint64_t>(pieceBytes, 1)),
        blockBytes_(blockBytes),
        pool_(pool),
        graph_(graph),
        window_(4 * std::size_t{pool.size()}) {
    // The record the one reader ended inside goes on in the first piece.
    for (const std::string_view name : carried) carried_.emplace_back(name);
  }

  LoadOutcome run() {
    pool_.run([this](unsigned worker) {
      try {
        if (worker == 0) read();
        parse(worker);
      } catch (...) {
        finish(LoadOutcome::finished);  // the run has failed: all stop
        throw;
      }
    });
    if (outcome_ == LoadOutcome::finished) graph_.usePieces(chain_.order());
    return outcome_;
  }

 private:
  struct Piece {
    std::string bytes;
    bool last = false;
    bool done = false;
    PieceResult result;
  };

  // Worker 0: reads the stream into pieces.
  void read() {
    std::string buffer = std::move(pending_);
    std::size_t size = buffer.size();
    while (true) {
      if (!source_.readyWithin(kShortWaitMs)) {
        // The writer is slower than the workers, or pausing: what has come
        // goes to the workers.
        size = emitToLastSpace(buffer, size);
        if (!source_.readyWithin(kPauseMs)) {
          // A pause: the chain catches up before the reader waits, and the
          // token still open may already end the input.
          if (!waitFor([this] { return chainNext_ == pieces_.size(); })) break;
          if (openWeightEndsInput(buffer, size)) {
            finish(LoadOutcome::finished);
            break;
          }
        }
      }
      if (!waitFor([this] { return pieces_.size() - chainNext_ < window_; })) break;
      if (buffer.size() - size < blockBytes_) {
        buffer.resize(std::max(2 * buffer.size(), size + blockBytes_));
      }
      const std::ptrdiff_t got = source_.readSome(buffer.data() + size, buffer.size() - size);
      if (got < 0) {
        // The bytes before the error are all parsed first: a bad record
        // among them ends the input before the error is met.
        size = emitToLastSpace(buffer, size);
        if (!waitFor([this] { return chainNext_ == pieces_.size(); })) break;
        finish(openWeightEndsInput(buffer, size) ? LoadOutcome::finished : LoadOutcome::readError);
        break;
      }
      if (got == 0) {
        emit(std::string(buffer.data(), size), true);  // dropped if interrupted
        break;
      }
      size += static_cast<std::size_t>(got);
      if (size >= pieceBytes_) size = emitToLastFeed(buffer, size);
    }
    const std::lock_guard lock(mutex_);
    readingDone_ = true;
    changed_.notify_all();
  }

  // Parses pieces on worker 0 until `ready` holds, with the lock; false
  // once the load has stopped.
  template <class Ready>
  bool waitFor(Ready ready) {
    while (true) {
      std::unique_lock lock(mutex_);
      if (stopped_) return false;
      if (ready()) return true;
      if (nextToParse_ == pieces_.size()) {
        changed_.wait(lock);
        continue;
      }
      lock.unlock();
      parseOne(0);
    }
  }

  // Whether the token at the front of `buffer`, which more bytes may
  // lengthen, ends the input whatever they are: a weight that cannot be one.
  bool openWeightEndsInput(const std::string& buffer, std::size_t size) {
    const std::lock_guard lock(mutex_);
    const std::size_t names = chainNext_ == 0 ? carried_.size() : chain_.carriedNames();
    return names == 2 && weightPrefixEndsInput(std::string_view(buffer.data(), size));
  }

  // Emits buffer[0, cut) as a piece, keeping the rest at the front.
  std::size_t emitUpTo(std::string& buffer, std::size_t size, std::size_t cut) {
    if (cut == 0) return size;
    emit(std::string(buffer.data(), cut), false);
    std::memmove(buffer.data(), buffer.data() + cut, size - cut);
    return size - cut;
  }
  std::size_t emitToLastFeed(std::string& buffer, std::size_t size) {
    const std::size_t feed = std::string_view(buffer.data(), size).rfind('\n');
    return feed == std::string_view::npos ? size : emitUpTo(buffer, size, feed + 1);
  }
  std::size_t emitToLastSpace(std::string& buffer, std::size_t size) {
    std::size_t cut = size;
    while (cut != 0 && !isSpace(buffer[cut - 1])) --cut;
    return emitUpTo(buffer, size, cut);
  }

  void emit(std::string bytes, bool last) {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    pieces_.push_back({std::move(bytes), last, false, {}});
    changed_.notify_all();
  }

  // Every worker, worker 0 once it has read all: parses pieces as they come.
  void parse(unsigned worker) {
    while (true) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [this] { return stopped_ || nextToParse_ < pieces_.size() || readingDone_; });
        if (stopped_ || nextToParse_ == pieces_.size()) return;
      }
      parseOne(worker);
    }
  }

  // Parses the next piece, if there is one, and takes what it can.
  void parseOne(unsigned worker) {
    Piece* piece = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (stopped_ || nextToParse_ == pieces_.size()) return;
      // Pieces are only ever appended (a deque keeps them in place), and
      // each is parsed by one worker.
      piece = &pieces_[nextToParse_++];
    }
    PieceBytes bytes(piece->bytes);
    PieceResult result = parsePiece(bytes, blockBytes_, {}, worker, graph_);
    const std::lock_guard lock(mutex_);
    piece->result = std::move(result);
    piece->done = true;
    advanceChain(worker);
  }

  // Takes the finished pieces in order; with the lock held.
  void advanceChain(unsigned worker) {
    while (!stopped_ && chainNext_ < pieces_.size() && pieces_[chainNext_].done) {
      Piece& piece = pieces_[chainNext_];
      PieceChain::Step step = PieceChain::Step::next;
      if (chainNext_ == 0 && !carried_.empty()) {
        // The first piece goes on with the one reader's last record.
        const std::string_view names[2] = {carried_[0],
                                           carried_.size() > 1 ? carried_[1] : std::string_view()};
        PieceBytes bytes(piece.bytes);
        piece.result =
            parsePiece(bytes, blockBytes_,
                       std::span<const std::string_view>(names, carried_.size()), worker, graph_);
      }
      step = chain_.take(piece.result, [&](std::span<const std::string_view> carried) {
        PieceBytes bytes(piece.bytes);
        return parsePiece(bytes, blockBytes_, carried, worker, graph_);
      });
      // Swapped out, not assigned: a string moved onto keeps its buffer.
      std::string().swap(piece.bytes);
      ++chainNext_;
      if (step == PieceChain::Step::readError) {
        finishLocked(LoadOutcome::readError);
      } else if (step == PieceChain::Step::ended || piece.last) {
        finishLocked(LoadOutcome::finished);
      }
    }
    changed_.notify_all();
  }

  void finish(LoadOutcome outcome) {
    const std::lock_guard lock(mutex_);
    finishLocked(outcome);
  }

  void finishLocked(LoadOutcome outcome) {
    if (stopped_) return;
    stopped_ = true;
    outcome_ = outcome;
    source_.interrupt();
    changed_.notify_all();
  }

  InterruptibleSource& source_;
  std::string pending_;
  std::vector<std::string> carried_;
  std::uint64_t pieceBytes_;
  std::size_t blockBytes_;
  ThreadPool& pool_;
  Graph& graph_;
  std::size_t window_;  // pieces read ahead of the chain, at most

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;
  std::size_t nextToParse_ = 0;
  std::size_t chainNext_ = 0;
  bool readingDone_ = false;
  bool stopped_ = false;
  LoadOutcome outcome_ = LoadOutcome::finished;
  PieceChain chain_;
};

}  // namespace

LoadOutcome loadStream(InterruptibleSource& source, Graph& graph, std::uint64_t parallelFromBytes,
                       std::uint64_t pieceBytes, std::size_t blockBytes,
                       const std::function<ThreadPool&()>& startPool) {
  keepLargeBlocksMapped();
  HeadSource head(source, parallelFromBytes);
  EdgeListReader reader(head);
  const EdgeListReader::Outcome outcome = reader.forEachBatch(
      [&graph](std::span<const EdgeRecord> records) { graph.addEdges(records); });
  if (outcome == EdgeListReader::Outcome::readError) return LoadOutcome::readError;
  if (!head.switched() || reader.ending() == EdgeListReader::Ending::badRecord) {
    return LoadOutcome::finished;
  }
  const EdgeRecord& open = reader.unfinishedRecord();
  const std::string_view openNames[2] = {open.name1, open.name2};
  const std::size_t carried = EdgeListReader::namesCarried(reader.ending());
  ThreadPool& pool = startPool();
  graph.startConcurrentBuild(pool, 0);
  return StreamLoad(source, std::move(head.rest()),
                    std::span<const std::string_view>(openNames, carried), pieceBytes, blockBytes,
                    pool, graph)
      .run();
}

}  // namespace mstweight
