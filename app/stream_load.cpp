// The stream load: its head read by one reader as on one CPU, then the rest
// read by worker 0 into input pieces that all workers parse and chain.
#include "app/stream_load.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/edge_list_reader.hpp"
#include "app/piece_parse.hpp"
#include "app/weight_grammar.hpp"
#include "app/whitespace_scan.hpp"
#include "graph/edge_record.hpp"
#include "memory/large_blocks.hpp"
#include "parallel/phase_laps.hpp"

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

// A piece's bytes, in a buffer that goes on to a later piece once this one is
// chained. With fresh memory for every piece and the bytes copied into it
// from the reader's own buffer, the reader thread spent its time on page
// faults and copies, and a 50M-record stream took 2.0x the time of the same
// file, against 1.4x now.
struct PieceBuffer {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  std::size_t size = 0;

  [[nodiscard]] std::string_view bytes() const { return {data.get(), size}; }
  [[nodiscard]] std::size_t room() const { return capacity - size; }
};

class StreamLoad {
 public:
  // A writer that has sent nothing for kShortWaitMs is slower than the
  // workers; one that has sent nothing for kPauseMs more is pausing. Waiting
  // for the chain at every empty pipe instead would hold the writer to the
  // pace of the workers' slowest piece.
  static constexpr int kShortWaitMs = 1;
  static constexpr int kPauseMs = 20;
  static constexpr std::size_t kSpareBuffers = 4;
  // Below this many spares a parsing worker prepares another.
  static constexpr std::size_t kPreparedSpares = 2;
  // The reader's own buffer, which stays in its core's cache (128 KiB and
  // 1 MiB did no better).
  static constexpr std::size_t kReadBytes = std::size_t{256} << 10;
  static constexpr std::uint64_t kLeastPieceBytes = std::uint64_t{512} << 10;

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
    PieceBuffer bytes;
    bool last = false;
    bool done = false;
    PieceResult result;
  };

  // Worker 0: reads the stream into pieces, each straight into its buffer.
  void read() {
    PieceBuffer filling = takeBuffer(pending_.size());
    std::memcpy(filling.data.get(), pending_.data(), pending_.size());
    filling.size = pending_.size();
    std::string().swap(pending_);
    std::uint64_t bytesRead = 0;
    while (true) {
      if (!source_.readyWithin(kShortWaitMs)) {
        // The writer is slower than the workers, or pausing: what has come
        // goes to the workers.
        emitToLastSpace(filling);
        if (!source_.readyWithin(kPauseMs)) {
          // A pause: the chain catches up before the reader waits, and the
          // token still open may already end the input.
          if (!waitFor([this] { return chainNext_ == pieces_.size(); })) break;
          if (openWeightEndsInput(filling.bytes())) {
            finish(LoadOutcome::finished);
            break;
          }
        }
      }
      if (!waitFor([this] { return pieces_.size() - chainNext_ < window_; })) break;
      if (filling.room() < blockBytes_) filling = restOf(filling, 0);
      const std::ptrdiff_t got = readInto(filling);
      if (got < 0) {
        // The bytes before the error are all parsed first: a bad record
        // among them ends the input before the error is met.
        emitToLastSpace(filling);
        if (!waitFor([this] { return chainNext_ == pieces_.size(); })) break;
        finish(openWeightEndsInput(filling.bytes()) ? LoadOutcome::finished
                                                    : LoadOutcome::readError);
        break;
      }
      if (got == 0) {
        emit(std::move(filling), true);  // dropped if interrupted
        break;
      }
      filling.size += static_cast<std::size_t>(got);
      bytesRead += static_cast<std::uint64_t>(got);
      if (filling.size >= pieceTarget(bytesRead)) emitToLastFeed(filling);
    }
    const std::lock_guard lock(mutex_);
    readingDone_ = true;
    changed_.notify_all();
  }

  // Reads what the stream has, up to kReadBytes, into the room of `filling`
  // by way of the reader's own small buffer. A pipe's writer waits while
  // its reader copies out under the pipe's lock: copied straight into the
  // pieces' buffers, which are large and cold (some freshly mapped, faulted
  // in during the copy), the reads of the 50M-record file took 0.84 to 0.90
  // s of the reader's 0.93 to 1.18, and into a buffer that stays in the
  // cache 0.64 to 0.75 of 0.76 to 0.94. The whole run took 0.97x the time
  // on that file and 0.93x on 50M R-MAT records (13 CPUs, medians of 9
  // interleaved).
  std::ptrdiff_t readInto(PieceBuffer& filling) {
    const std::ptrdiff_t got =
        source_.readSome(readBuffer_.get(), std::min(kReadBytes, filling.room()));
    if (got > 0) {
      std::memcpy(filling.data.get() + filling.size, readBuffer_.get(),
                  static_cast<std::size_t>(got));
    }
    return got;
  }

  // A buffer for a piece of at least `bytes` and a read after them: a
  // chained piece's, or a new one.
  PieceBuffer takeBuffer(std::size_t bytes) {
    const std::size_t least = bytes + blockBytes_;
    {
      const std::lock_guard lock(mutex_);
      while (!spare_.empty()) {
        PieceBuffer buffer = std::move(spare_.back());
        spare_.pop_back();
        if (buffer.capacity >= least) {
          buffer.size = 0;
          return buffer;
        }
      }
    }
    PieceBuffer buffer;
    buffer.capacity = std::max<std::size_t>(least, pieceBytes_ + blockBytes_);
    buffer.data = std::make_unique_for_overwrite<char[]>(buffer.capacity);
    return buffer;
  }

  // A buffer holding the bytes of `buffer` from `from` on, the bytes before
  // them emitted as a piece. From 0, the buffer is full (a token longer than
  // a piece): the new one is twice its size.
  PieceBuffer restOf(PieceBuffer& buffer, std::size_t from) {
    const std::size_t rest = buffer.size - from;
    PieceBuffer into = takeBuffer(from == 0 ? 2 * buffer.capacity : rest);
    std::memcpy(into.data.get(), buffer.data.get() + from, rest);
    into.size = rest;
    if (from != 0) {
      buffer.size = from;
      emit(std::move(buffer), false);
    }
    return into;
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
  bool openWeightEndsInput(std::string_view open) {
    const std::lock_guard lock(mutex_);
    const std::size_t names = chainNext_ == 0 ? carried_.size() : chain_.carriedNames();
    return names == 2 && weightPrefixEndsInput(open);
  }

  // Emits buffer[0, cut) as a piece; the rest goes on in a buffer of its own.
  void emitUpTo(PieceBuffer& buffer, std::size_t cut) {
    if (cut != 0) buffer = restOf(buffer, cut);
  }
  void emitToLastFeed(PieceBuffer& buffer) {
    const std::size_t feed = buffer.bytes().rfind('\n');
    if (feed != std::string_view::npos) emitUpTo(buffer, feed + 1);
  }
  void emitToLastSpace(PieceBuffer& buffer) {
    std::size_t cut = buffer.size;
    while (cut != 0 && !isSpace(buffer.data[cut - 1])) --cut;
    emitUpTo(buffer, cut);
  }

  void emit(PieceBuffer bytes, bool last) {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    pieces_.push_back({std::move(bytes), last, false, {}});
    changed_.notify_all();
  }

  // Every worker, worker 0 once it has read all: parses pieces as they come.
  // While the stream is read, the last of four or more waits: the process
  // that writes the stream needs a CPU of its own. Left one on 15 CPUs,
  // `zstd -dc` decompressing 50M records into the tool made the whole run
  // take 0.84-0.92x the time (three runs of 9 interleaved); through `cat`,
  // 50M records took 0.93-1.01x, 10M 1.03x.
  void parse(unsigned worker) {
    if (worker != 0 && worker + 1 == pool_.size() && pool_.size() >= 4) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopped_ || readingDone_; });
    }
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
    MemoryBytes bytes(piece->bytes.bytes());
    PieceResult result = parsePiece(bytes, blockBytes_, {}, worker, graph_);
    std::vector<PieceBuffer> retired;  // freed once the lock is released
    bool prepare = false;
    {
      const std::lock_guard lock(mutex_);
      piece->result = std::move(result);
      piece->done = true;
      advanceChain(worker, retired);
      prepare = worker != 0 && !preparing_ && !readingDone_ && !stopped_ &&
                spare_.size() < kPreparedSpares;
      preparing_ = preparing_ || prepare;
    }
    retired.clear();
    if (prepare) prepareSpare();
  }

  // How long a piece grows before it is cut at a line feed, `bytesRead`
  // having come so far: a worker's share of them, from 512 KiB up to the pieces' length (their
  // buffers keep room for the whole length, so that a spare always serves).
  // Pieces of 4 MiB from the start gave a 1M-record stream (22 MB) five
  // pieces for 15 workers; growing so, it takes 0.76-0.80x the time at 0.78x
  // the peak, 4M records 1.0x, 10M 1.01-1.03x, 50M 0.98x (medians of 9 to 21
  // interleaved runs). Pieces of 512 KiB throughout took 50M records in
  // 1.09-1.62 s against 0.84-1.02: each piece costs the reader, the chain
  // and the records' blocks; half a worker's share cost 10M records 1.04-1.07x.
  [[nodiscard]] std::uint64_t pieceTarget(std::uint64_t bytesRead) const {
    return std::min(pieceBytes_, std::max(kLeastPieceBytes, bytesRead / pool_.size()));
  }

  // A spare buffer faulted in by a parsing worker, for the reader to take.
  // Pieces held until the chain reaches them make the reader take new
  // buffers (70 to 110 of 300 pieces on 50M records), and faulting them in
  // in its copies cost it 0.3 to 0.4 s of its 1.1 to 1.3.
  void prepareSpare() {
    PieceBuffer buffer;
    buffer.capacity = pieceBytes_ + blockBytes_;
    buffer.data = std::make_unique_for_overwrite<char[]>(buffer.capacity);
    std::memset(buffer.data.get(), 0, buffer.capacity);
    const std::lock_guard lock(mutex_);
    preparing_ = false;
    if (!stopped_ && spare_.size() < kSpareBuffers) spare_.push_back(std::move(buffer));
  }

  // Takes the finished pieces in order, with the lock held; the buffers of
  // those taken that the spares have no room for go to `retired`.
  void advanceChain(unsigned worker, std::vector<PieceBuffer>& retired) {
    while (!stopped_ && chainNext_ < pieces_.size() && pieces_[chainNext_].done) {
      Piece& piece = pieces_[chainNext_];
      PieceChain::Step step = PieceChain::Step::next;
      if (chainNext_ == 0 && !carried_.empty()) {
        // The first piece goes on with the one reader's last record.
        const std::string_view names[2] = {carried_[0],
                                           carried_.size() > 1 ? carried_[1] : std::string_view()};
        MemoryBytes bytes(piece.bytes.bytes());
        piece.result =
            parsePiece(bytes, blockBytes_,
                       std::span<const std::string_view>(names, carried_.size()), worker, graph_);
      }
      step = chain_.take(piece.result, [&](std::span<const std::string_view> carried) {
        MemoryBytes bytes(piece.bytes.bytes());
        return parsePiece(bytes, blockBytes_, carried, worker, graph_);
      });
      // A few spares keep the reader in buffers already faulted in; more
      // would hold memory that the records parsed from them need.
      if (spare_.size() < kSpareBuffers) {
        spare_.push_back(std::move(piece.bytes));
      } else {
        retired.push_back(std::move(piece.bytes));
      }
      piece.bytes = PieceBuffer();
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
  std::uint64_t pieceBytes_;  // at most
  std::size_t blockBytes_;
  ThreadPool& pool_;
  Graph& graph_;
  std::size_t window_;  // pieces read ahead of the chain, at most
  std::unique_ptr<char[]> readBuffer_ = std::make_unique_for_overwrite<char[]>(kReadBytes);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;
  std::vector<PieceBuffer> spare_;  // of chained pieces, or prepared
  bool preparing_ = false;          // a worker is preparing a spare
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
  lapPhase("stream head");
  const EdgeRecord& open = reader.unfinishedRecord();
  const std::string_view openNames[2] = {open.name1, open.name2};
  const std::size_t carried = EdgeListReader::namesCarried(reader.ending());
  ThreadPool& pool = startPool();
  lapPhase("threads");
  graph.startConcurrentBuild(pool, 0);
  lapPhase("head adopted");
  return StreamLoad(source, std::move(head.rest()),
                    std::span<const std::string_view>(openNames, carried), pieceBytes, blockBytes,
                    pool, graph)
      .run();
}

}  // namespace mstweight
