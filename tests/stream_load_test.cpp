// The parallel stream reader against the sequential one: the same total, end
// and read errors, whatever the reads deliver at a time and wherever the
// writer pauses; and a bad record that has arrived ends the input while the
// writer still holds the stream open.
#include "app/stream_load.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "app/byte_source.hpp"
#include "app/driver.hpp"
#include "app/edge_list_reader.hpp"
#include "graph/graph.hpp"
#include "parallel/thread_pool.hpp"
#include "support/fifo_writer.hpp"
#include "support/memory_source.hpp"

namespace {

using mstweight::EdgeListReader;
using mstweight::EdgeRecord;
using mstweight::Graph;
using mstweight::LoadOutcome;
using mstweight::ThreadPool;

// A stream in memory: each read delivers a random few bytes, at random
// moments it has nothing ready (a writer that pauses), and after the bytes
// it ends or fails.
class ScriptedStream final : public mstweight::InterruptibleSource {
 public:
  ScriptedStream(std::string_view bytes, bool failAtEnd, std::uint64_t seed)
      : bytes_(bytes), failAtEnd_(failAtEnd), random_(seed) {}

  std::ptrdiff_t readSome(char* into, std::size_t capacity) override {
    if (bytes_.empty()) return failAtEnd_ ? -1 : 0;
    const std::size_t n = std::min({capacity, bytes_.size(), 1 + random_() % 9});
    std::memcpy(into, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
  }
  bool readyWithin(int /*milliseconds*/) override { return random_() % 4 != 0; }
  void interrupt() override {}

 private:
  std::string_view bytes_;
  bool failAtEnd_;
  std::mt19937_64 random_;
};

std::string describe(const std::optional<std::int64_t>& total) {
  return total ? std::to_string(*total) : "read error";
}

std::optional<std::int64_t> sequentialTotal(std::string_view bytes, bool failAtEnd) {
  mstweight::testing::MemorySource source(bytes, 5, failAtEnd);
  EdgeListReader reader(source, 16);
  Graph graph;
  if (reader.forEachBatch([&graph](std::span<const EdgeRecord> records) {
        graph.addEdges(records);
      }) == EdgeListReader::Outcome::readError) {
    return std::nullopt;
  }
  return std::move(graph).minimumSpanningWeight();
}

std::optional<std::int64_t> streamTotal(std::string_view bytes, bool failAtEnd, unsigned workers,
                                        std::uint64_t head, std::uint64_t piece,
                                        std::uint64_t seed) {
  ScriptedStream stream(bytes, failAtEnd, seed);
  std::unique_ptr<ThreadPool> pool;
  Graph graph;
  const LoadOutcome outcome =
      mstweight::loadStream(stream, graph, head, piece, 8, [&]() -> ThreadPool& {
        pool = std::make_unique<ThreadPool>(workers);
        return *pool;
      });
  if (outcome == LoadOutcome::readError) return std::nullopt;
  return std::move(graph).minimumSpanningWeight();
}

// Tokens of every kind, separators of every kind, sometimes a bad record.
std::string randomEdgeList(std::mt19937_64& random) {
  static const char* const separators[] = {" ", "\n", "\t", "\r\n", "\n\n", "  "};
  const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto separator = [&] { return std::string(separators[pick(std::size(separators))]); };
  std::string text;
  const std::size_t records = pick(60);
  for (std::size_t r = 0; r < records; ++r) {
    std::string weight = std::to_string(static_cast<long>(pick(100)) - 50);
    switch (pick(25)) {
      case 0:
        weight = "x";
        break;
      case 1:
        weight = "7kg";
        break;
      case 2:
        weight = "2147483648";
        break;
      case 3:
        weight = "-";
        break;
      case 4:
        weight = "+3";
        break;
      default:
        break;
    }
    text += "n" + std::to_string(pick(10)) + separator() + "n" + std::to_string(pick(10)) +
            separator() + weight + (pick(2) == 0 ? "\n" : separator());
  }
  if (pick(3) == 0) text += "n1 n2 " + std::string(pick(2) == 0 ? "-" : "x");  // open at the end
  return text;
}

TEST(StreamLoad, MatchesTheSequentialReader) {
  std::mt19937_64 random(77);
  for (int round = 0; round < 300; ++round) {
    const std::string text = randomEdgeList(random);
    const bool failAtEnd = round % 3 == 0;
    const std::optional<std::int64_t> expected = sequentialTotal(text, failAtEnd);
    for (const unsigned workers : {1U, 2U, 4U}) {
      const std::uint64_t head = random() % 40;
      const std::uint64_t piece = 1 + random() % 30;
      const std::optional<std::int64_t> total =
          streamTotal(text, failAtEnd, workers, head, piece, random());
      ASSERT_EQ(describe(total), describe(expected))
          << workers << " workers, head " << head << ", pieces of " << piece
          << (failAtEnd ? ", then a read error" : "") << ", input:\n"
          << text;
    }
  }
}

// A writer that sends many records and a bad one, then holds the FIFO open
// far longer than a run takes: the answer comes while it still holds it,
// also where the bad weight is the last byte sent.
TEST(StreamLoad, AnswerBeforeThePausedWriterCloses) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mstweight-stream-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string records;
  std::int64_t total = 0;
  for (int i = 0; i < 2000; ++i) {
    records += "a" + std::to_string(i) + " a" + std::to_string(i + 1) + " 2\n";
    total += 2;
  }
  int index = 0;
  for (const std::string ending : {"C D x\n", "C D x", "C D 99999999999", "C D +y"}) {
    const std::string fifo = (dir / ("fifo" + std::to_string(index++))).string();
    const std::string bytes = records + ending;
    mstweight::testing::FifoWriter writer(
        fifo,
        [&bytes](int fd) {
          return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        },
        std::chrono::seconds(60));
    mstweight::RunShape shape;
    shape.workers = 3;
    shape.parallelFromBytes = 1000;
    shape.pieceBytes = 4096;
    std::FILE* out = std::tmpfile();
    const char* argv[] = {"mstweight", fifo.c_str(), nullptr};
    mstweight::runMstweight(2, argv, out, shape);
    EXPECT_TRUE(writer.finish()) << "the writer closed before the answer came: " << ending;
    std::rewind(out);
    char line[64] = {};
    EXPECT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    EXPECT_EQ(std::string(line), std::to_string(total) + "\n") << ending;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
