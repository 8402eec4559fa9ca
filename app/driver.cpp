// The program: arguments, the choice of load, and the one line of output.
#include "app/driver.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "app/edge_list_reader.hpp"
#include "app/file_sample.hpp"
#include "app/input_file.hpp"
#include "app/out_of_memory_line.hpp"
#include "app/piecewise_load.hpp"
#include "app/stream_load.hpp"
#include "app/uncached_file.hpp"
#include "graph/graph.hpp"
#include "parallel/cpu_count.hpp"
#include "parallel/phase_laps.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

namespace {

// Shown when the platform passes no program name. Linux turns an empty
// argument vector into one whose entry 0 is "", so an empty name counts as
// none too.
constexpr std::string_view kDefaultProgramName = "mstweight";

void writeLine(std::FILE* out, std::string_view text) {
  OutOfMemoryLine::lineBegun();
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

void writeUsage(std::FILE* out, const char* programName) {
  const std::string_view name = programName != nullptr && *programName != '\0'
                                    ? std::string_view(programName)
                                    : kDefaultProgramName;
  OutOfMemoryLine::lineBegun();
  std::fputs("Usage: ", out);
  std::fwrite(name.data(), 1, name.size(), out);
  writeLine(out, " <filename>");
}

void writeTotal(std::FILE* out, std::int64_t total) {
  // to_chars ignores the locale: no digit grouping, whatever LANG says.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, total);
  writeLine(out, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// Pieces for a file of `bytes` on `workers`: up to eight a worker, so that
// one slow piece holds up little, of 256 KiB to 16 MiB, and as many a worker
// as the file allows at 256 KiB or more, so that no worker has one piece
// more than the rest to parse while they wait (at 1M records on 15 CPUs, 22
// pieces of 1 MiB took two pieces' time, 15 of 1.4 MiB one and a half). At
// 1 MiB or more, files under 120 MiB had fewer than eight pieces a worker on
// 15: 75 pieces of 300 KiB instead of 15 of 1.4 MiB took 1M records in
// 0.91-0.92x the time (in 0.92x on 8 CPUs), 500K records 0.94x at a peak
// 4% higher, and 2M to 4M records 0.98-1.0x (medians of 21 to 41
// interleaved runs).
std::uint64_t pieceBytesFor(std::uint64_t bytes, unsigned workers) {
  constexpr std::uint64_t kLeast = std::uint64_t{256} << 10;
  const std::uint64_t apiece =
      std::clamp<std::uint64_t>(bytes / (kLeast * workers), 1, 8) * workers;
  return std::clamp((bytes + apiece - 1) / apiece, kLeast, std::uint64_t{16} << 20);
}

// The longest pieces of a stream: large enough that a piece's fixed costs do
// not count; the first are smaller (see loadStream), so that the workers are
// fed soon after the stream starts.
constexpr std::uint64_t kStreamPieceBytes = std::uint64_t{4} << 20;

// A stream's first bytes, read by one thread before the threads start. Fewer
// than a file's: the threads wait for the head, which then goes into the
// shared table on one thread, and a head of 8 MiB cost a 24 MB stream 85 ms
// of its 150.
constexpr std::uint64_t kStreamHeadBytes = std::uint64_t{1} << 20;

// Reads the whole input into `graph`: by one reader from the first byte to the
// last, or, where several CPUs may be used, a large regular file in pieces on
// all of them at once, and a long stream in pieces as it arrives.
EdgeListReader::Outcome load(InputFile& inFile, Graph& graph, const RunShape& shape,
                             std::unique_ptr<ThreadPool>& pool) {
  if (inFile.isRegular() && inFile.sizeHint() >= shape.parallelFromBytes) {
    const unsigned workers = shape.workers != 0 ? shape.workers : usableWorkers();
    if (workers > 1) pool = std::make_unique<ThreadPool>(workers);
    lapPhase("threads");
  }
  if (pool && pool->size() > 1) {
    const FileSample sample = sampleFile(inFile);
    const std::vector<std::string_view> names(sample.names.begin(), sample.names.end());
    graph.startConcurrentBuild(*pool, sample.records, names);
    const std::uint64_t piece =
        shape.pieceBytes != 0 ? shape.pieceBytes : pieceBytesFor(inFile.sizeHint(), pool->size());
    // A file that cannot stay in the page cache is read around it.
    std::unique_ptr<UncachedFile> uncached;
    if (shape.alwaysAroundCache || outgrowsPageCache(inFile.sizeHint())) {
      uncached = inFile.aroundCache();
    }
    PositionalSource& source = uncached ? static_cast<PositionalSource&>(*uncached) : inFile;
    return loadPiecewise(source, inFile.sizeHint(), piece, shape.blockBytes, *pool, graph) ==
                   LoadOutcome::readError
               ? EdgeListReader::Outcome::readError
               : EdgeListReader::Outcome::finished;
  }
  if (!inFile.isRegular()) {
    const unsigned workers = shape.workers != 0 ? shape.workers : usableWorkers();
    if (workers > 1 && inFile.makeInterruptible()) {
      const auto startPool = [&pool, workers]() -> ThreadPool& {
        pool = std::make_unique<ThreadPool>(workers);
        return *pool;
      };
      const std::uint64_t piece = shape.pieceBytes != 0 ? shape.pieceBytes : kStreamPieceBytes;
      return loadStream(inFile, graph, std::min(shape.parallelFromBytes, kStreamHeadBytes), piece,
                        shape.blockBytes, startPool) == LoadOutcome::readError
                 ? EdgeListReader::Outcome::readError
                 : EdgeListReader::Outcome::finished;
    }
  }
  graph.expectInputBytes(inFile.sizeHint());
  EdgeListReader reader(inFile);
  return reader.forEachBatch(
      [&graph](std::span<const EdgeRecord> records) { graph.addEdges(records); });
}

}  // namespace

int runMstweight(int argc, const char* const* argv, std::FILE* out) {
  return runMstweight(argc, argv, out, RunShape{});
}

int runMstweight(int argc, const char* const* argv, std::FILE* out, const RunShape& shape) {
  // However the run ends, the readers' spare buffers go with it.
  struct SpareBuffersDropped {
    SpareBuffersDropped() = default;
    SpareBuffersDropped(const SpareBuffersDropped&) = delete;
    SpareBuffersDropped& operator=(const SpareBuffersDropped&) = delete;
    ~SpareBuffersDropped() { EdgeListReader::dropSpareBuffers(); }
  } const spareBuffersDropped;
  const OutOfMemoryLine lastResort(out);
  if (argc != 2) {
    writeUsage(out, argc > 0 ? argv[0] : nullptr);
    return 0;
  }
  InputFile inFile(argv[1]);
  if (!inFile.isOpen()) {
    writeLine(out, "Failed to open file.");
    return 0;
  }
  try {
    // Declared first, so that the threads outlive the graph that uses them.
    std::unique_ptr<ThreadPool> pool;
    Graph graph;
    const EdgeListReader::Outcome outcome = load(inFile, graph, shape, pool);
    EdgeListReader::dropSpareBuffers();
    lapPhase("load");
    inFile.close();
    if (outcome == EdgeListReader::Outcome::readError) {
      writeLine(out, "Failed to read file.");
      return 0;
    }
    const std::int64_t total = std::move(graph).minimumSpanningWeight();
    lapPhase("forest");
    writeTotal(out, total);
  } catch (const std::bad_alloc&) {
    // Everything the run allocated is gone by now, so the line can be written.
    // Where not even the exception could be allocated, lastResort writes it.
    writeLine(out, "Not enough memory.");
  }
  return 0;
}

}  // namespace mstweight
