// The parallel reader against the sequential one: the same graph total, the
// same end and the same read errors, with pieces and buffers shrunk to a few
// bytes so that small inputs put every kind of token boundary, and every
// parse state, at a piece boundary.
#include "app/piecewise_load.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "app/byte_source.hpp"
#include "app/edge_list_reader.hpp"
#include "app/file_range.hpp"
#include "app/whitespace_scan.hpp"
#include "graph/graph.hpp"
#include "parallel/thread_pool.hpp"
#include "support/memory_source.hpp"

namespace {

using mstweight::EdgeListReader;
using mstweight::EdgeRecord;
using mstweight::Graph;
using mstweight::LoadOutcome;
using mstweight::ThreadPool;

constexpr std::uint64_t kNoError = std::numeric_limits<std::uint64_t>::max();

// A file in memory whose bytes from `errorFrom` on cannot be read: a read
// that reaches them gets the bytes before them, and the next one fails.
class MemoryFile final : public mstweight::PositionalSource {
 public:
  MemoryFile(std::string_view bytes, std::uint64_t errorFrom)
      : bytes_(bytes), errorFrom_(errorFrom) {}

  std::ptrdiff_t readAt(char* into, std::size_t capacity, std::uint64_t offset) override {
    if (offset >= errorFrom_) return -1;
    if (offset >= bytes_.size()) return 0;
    const std::uint64_t end =
        std::min<std::uint64_t>({bytes_.size(), offset + capacity, errorFrom_});
    std::memcpy(into, bytes_.data() + offset, static_cast<std::size_t>(end - offset));
    return static_cast<std::ptrdiff_t>(end - offset);
  }

 private:
  std::string_view bytes_;
  std::uint64_t errorFrom_;
};

// The total, or nothing for a read error.
std::optional<std::int64_t> sequentialTotal(std::string_view bytes, std::uint64_t errorFrom) {
  const std::string_view delivered =
      bytes.substr(0, std::min<std::uint64_t>(bytes.size(), errorFrom));
  mstweight::testing::MemorySource source(delivered, 7, errorFrom != kNoError);
  EdgeListReader reader(source, 16);
  Graph graph;
  const auto outcome = reader.forEachBatch(
      [&graph](std::span<const EdgeRecord> records) { graph.addEdges(records); });
  if (outcome == EdgeListReader::Outcome::readError) return std::nullopt;
  return std::move(graph).minimumSpanningWeight();
}

std::optional<std::int64_t> piecewiseTotal(std::string_view bytes, std::uint64_t errorFrom,
                                           ThreadPool& pool, std::uint64_t pieceBytes,
                                           std::size_t blockBytes) {
  MemoryFile file(bytes, errorFrom);
  Graph graph;
  graph.startConcurrentBuild(pool, 0);
  if (mstweight::loadPiecewise(file, bytes.size(), pieceBytes, blockBytes, pool, graph) ==
      LoadOutcome::readError) {
    return std::nullopt;
  }
  return std::move(graph).minimumSpanningWeight();
}

std::string describe(const std::optional<std::int64_t>& total) {
  return total ? std::to_string(*total) : "read error";
}

// Records with every kind of token (weights glued to the next name, signs,
// numbers out of range, names that look like weights) and every kind of
// separator, line feeds anywhere between tokens; sometimes a bad record or
// an incomplete one at the end.
std::string randomEdgeList(std::mt19937_64& random) {
  static const char* const separators[] = {" ", "\n", "\t", "\r\n", "  \n ", "\n\n", "\v\f"};
  const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto separator = [&] { return std::string(separators[pick(std::size(separators))]); };
  const std::size_t names = 1 + pick(12);
  const auto name = [&] {
    return pick(8) == 0 ? std::to_string(pick(30)) : "n" + std::to_string(pick(names));
  };
  std::string text = pick(3) == 0 ? separator() : "";
  const std::size_t records = pick(50);
  for (std::size_t r = 0; r < records; ++r) {
    std::string weight = std::to_string(static_cast<long>(pick(200)) - 100);
    switch (pick(30)) {
      case 0:
        weight = "x";
        break;  // ends the input
      case 1:
        weight = "5kg";
        break;  // 5, then the name "kg"
      case 2:
        weight = "99999999999";
        break;  // out of range: ends it
      case 3:
        weight = "+7";
        break;
      case 4:
        weight = "2147483647";
        break;  // no edge
      case 5:
        weight = "-2147483648";
        break;
      case 6:
        weight = "12" + separator() + "3";
        break;  // 12, then a name "3"
      default:
        break;
    }
    text += name() + separator() + name() + separator() + weight;
    text += pick(2) == 0 ? "\n" : separator();
  }
  if (pick(4) == 0) text += "n1" + (pick(2) == 0 ? separator() + "n2" : std::string());
  return text;
}

TEST(PiecewiseLoad, MatchesTheSequentialReaderEverywhere) {
  std::mt19937_64 random(20261224);
  ThreadPool pools[] = {ThreadPool(2), ThreadPool(3), ThreadPool(8)};
  for (int round = 0; round < 150; ++round) {
    const std::string text = randomEdgeList(random);
    const std::uint64_t errorFrom = round % 4 == 0 ? random() % (text.size() + 1) : kNoError;
    const std::optional<std::int64_t> expected = sequentialTotal(text, errorFrom);
    for (ThreadPool& pool : pools) {
      for (const std::uint64_t piece : {1, 2, 3, 5, 8, 13, 40, 1000}) {
        const std::size_t block = 1 + random() % 12;
        const std::optional<std::int64_t> total =
            piecewiseTotal(text, errorFrom, pool, piece, block);
        ASSERT_EQ(describe(total), describe(expected))
            << "workers " << pool.size() << ", pieces of " << piece << ", buffer " << block
            << ", error from " << errorFrom << ", input:\n"
            << text;
      }
    }
  }
}

// A file that reads ahead where told: a thread that tells where it reads
// next must, once it has read the range it told front to back, read there.
class ToldFile final : public mstweight::PositionalSource {
 public:
  explicit ToldFile(std::string_view bytes) : file_(bytes, kNoError) {}

  std::ptrdiff_t readAt(char* into, std::size_t capacity, std::uint64_t offset) override {
    const std::ptrdiff_t got = file_.readAt(into, capacity, offset);
    const std::lock_guard<std::mutex> lock(mutex_);
    Told& told = told_[std::this_thread::get_id()];
    if (told.open && offset == told.next && got > 0) {
      told.next += static_cast<std::uint64_t>(got);
    } else if (told.open) {
      told.open = false;
      ++(told.next == told.end && offset == told.then ? kept : broken);
    }
    return got;
  }
  void expectReadsThrough(std::uint64_t from, std::uint64_t end, std::uint64_t then) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    told_[std::this_thread::get_id()] = {from, end, then, then != kUnknown};
  }
  [[nodiscard]] bool readsAhead() const override { return true; }

  std::size_t kept = 0;    // of the threads that said where they read next, those that did
  std::size_t broken = 0;  // and those that read elsewhere

 private:
  struct Told {
    std::uint64_t next = 0, end = 0, then = kUnknown;  // next: where the range's reads are
    bool open = false;
  };
  MemoryFile file_;
  std::mutex mutex_;
  std::map<std::thread::id, Told> told_;
};

// Where the file reads ahead, each worker claims its next piece before it
// reads this one and tells the file where that starts: the totals stay those
// of one reader, and each worker reads next where it said.
TEST(PiecewiseLoad, WorkersSayWhereTheyReadNext) {
  std::mt19937_64 random(20261225);
  std::string text;
  for (int r = 0; r < 3000; ++r) {
    text += "n" + std::to_string(random() % 400) + " n" + std::to_string(random() % 400) + " " +
            std::to_string(static_cast<long>(random() % 2000) - 1000) + "\n";
  }
  const std::optional<std::int64_t> expected = sequentialTotal(text, kNoError);
  for (const unsigned workers : {1U, 3U, 8U}) {
    ThreadPool pool(workers);
    for (const std::uint64_t piece : {64, 1000, 4096}) {
      ToldFile file(text);
      Graph graph;
      graph.startConcurrentBuild(pool, 0);
      ASSERT_EQ(mstweight::loadPiecewise(file, text.size(), piece, 256, pool, graph),
                LoadOutcome::finished);
      EXPECT_EQ(describe(std::move(graph).minimumSpanningWeight()), describe(expected))
          << "workers " << workers << ", pieces of " << piece;
      EXPECT_EQ(file.broken, 0U) << "workers " << workers << ", pieces of " << piece;
      EXPECT_GT(file.kept, 0U) << "workers " << workers << ", pieces of " << piece;
    }
  }
}

// The same records laid out otherwise: every token on a line of its own, all
// on one line, or in runs of a few tokens a line.
enum class Layout { tokenPerLine, oneLine, mixed };

std::string relaidOut(std::string_view text, Layout layout, std::mt19937_64& random) {
  std::string out;
  std::size_t tokens = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (mstweight::isSpace(text[i])) {
      ++i;
      continue;
    }
    const std::size_t end = std::min(text.size(), text.find_first_of(" \t\n\v\f\r", i));
    if (tokens++ != 0) {
      const bool feed =
          layout == Layout::tokenPerLine || (layout == Layout::mixed && random() % 4 == 0);
      out += feed ? '\n' : ' ';
    }
    out.append(text.substr(i, end - i));
    i = end;
  }
  if (random() % 2 == 0) out += '\n';
  return out;
}

// Pieces that start at any token, in any phase of a record: glued weights,
// bad weights, names longer than a piece and pieces of one token or none
// all fall at piece starts somewhere.
TEST(PiecewiseLoad, EveryLayoutMatchesTheSequentialReader) {
  std::mt19937_64 random(20261225);
  ThreadPool pools[] = {ThreadPool(2), ThreadPool(3), ThreadPool(8)};
  for (int round = 0; round < 60; ++round) {
    const std::string records = randomEdgeList(random);
    for (const Layout layout : {Layout::tokenPerLine, Layout::oneLine, Layout::mixed}) {
      const std::string text = relaidOut(records, layout, random);
      const std::uint64_t errorFrom = round % 4 == 0 ? random() % (text.size() + 1) : kNoError;
      const std::optional<std::int64_t> expected = sequentialTotal(text, errorFrom);
      for (const std::uint64_t piece : {1, 2, 3, 4, 5, 7, 11, 16, 29, 64, 200}) {
        ThreadPool& pool = pools[random() % std::size(pools)];
        const std::size_t block = 1 + random() % 12;
        ASSERT_EQ(describe(piecewiseTotal(text, errorFrom, pool, piece, block)), describe(expected))
            << "layout " << static_cast<int>(layout) << ", workers " << pool.size()
            << ", pieces of " << piece << ", buffer " << block << ", error from " << errorFrom
            << ", input:\n"
            << text;
      }
    }
  }
}

// Inputs that start as records one a line and go on otherwise, or the
// other way round, so that pieces parsed on the guess that they start at a
// record meet pieces that do not; and a bad weight at a piece start in each
// phase, and numbers for names, so that no entry phase ends early.
TEST(PiecewiseLoad, LayoutsChangingInsideTheInput) {
  std::string ordinary;
  std::string numeric;
  for (int i = 0; i < 40; ++i) {
    ordinary += "v" + std::to_string(i % 7) + " w" + std::to_string(i % 5) + " " +
                std::to_string(i * 37 % 101 - 50) + "\n";
    numeric += std::to_string(i % 9) + " " + std::to_string(i % 4 + 10) + " " +
               std::to_string(i * 13 % 29) + "\n";
  }
  std::mt19937_64 random(7);
  const std::string tokens = relaidOut(ordinary, Layout::tokenPerLine, random);
  const std::string oneLine = relaidOut(numeric, Layout::oneLine, random);
  const std::string inputs[] = {
      ordinary + tokens,
      tokens + ordinary,
      ordinary + oneLine + "\n" + ordinary,
      numeric + relaidOut(numeric, Layout::tokenPerLine, random),
      oneLine,
      tokens + "A B x\n" + ordinary,         // the input ends at a name's place
      tokens + "A x\n" + ordinary,           // at a weight's place after one name
      tokens + "x\n" + ordinary,             // after two names
      tokens + "A B 5kg C\n7\n" + ordinary,  // a name glued to a weight
      ordinary + "A B 12x\n" + oneLine,
  };
  ThreadPool pool(4);
  for (const std::string& text : inputs) {
    const std::optional<std::int64_t> expected = sequentialTotal(text, kNoError);
    for (std::uint64_t piece = 1; piece <= 64; ++piece) {
      ASSERT_EQ(describe(piecewiseTotal(text, kNoError, pool, piece, 1 + piece % 9)),
                describe(expected))
          << "pieces of " << piece << ", input:\n"
          << text;
    }
  }
}

// Pieces tile the file, each starting after a whitespace byte: after the
// first line feed within reach of the nominal start where there is one,
// else after the first whitespace byte.
TEST(FileRange, CutsBetweenTokensAtLineFeedsWhereNear) {
  constexpr std::uint64_t kReach = mstweight::FileRange::kLineFeedReach;
  const std::string longLine(kReach + 100, 'a');
  // Tokens with no line feed for six reaches, then one: pieces of four
  // reaches start at whitespace, not at that line feed.
  std::string spaced;
  while (spaced.size() < 6 * kReach) spaced += "ab ";
  spaced += "\n";
  while (spaced.size() < 9 * kReach) spaced += "cd ";
  const std::string texts[] = {
      spaced,
      "A B 1\nC D 2\nE F 3\n",
      "A B 1 C D 2 E F 3",
      "A\nB\n1\nC\nD\n2\n",
      "A B 1 " + longLine + " C\nD 2 E F 3\n" + longLine + "\nG H 4",
      "   \n\n\t  x  \n",
  };
  for (const std::string& text : texts) {
    for (const std::uint64_t length : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{5},
                                       std::uint64_t{16}, kReach / 2, kReach + 3, 4 * kReach}) {
      MemoryFile file(text, kNoError);
      const std::uint64_t last = text.size() / length;
      std::string joined;
      for (std::uint64_t k = 0; k <= last; ++k) {
        mstweight::FileRange range(file, k, length, last);
        ASSERT_TRUE(range.locate());
        const std::size_t begin = joined.size();
        char bytes[7];
        for (std::ptrdiff_t got = 0; (got = range.readSome(bytes, sizeof bytes)) > 0;) {
          joined.append(bytes, static_cast<std::size_t>(got));
        }
        if (k == 0 || joined.size() == begin) continue;
        ASSERT_TRUE(mstweight::isSpace(text[begin - 1])) << "piece " << k << " of " << length;
        const std::size_t nominal = static_cast<std::size_t>(k * length) - 1;
        // The last piece's stretch runs to the end of the file.
        const std::size_t reach =
            std::min<std::size_t>(mstweight::FileRange::kLineFeedReach,
                                  k == last ? std::string::npos : static_cast<std::size_t>(length));
        const std::size_t feed = text.substr(0, nominal + reach).find('\n', nominal);
        const std::size_t cut =
            feed != std::string::npos ? feed : text.find_first_of(" \t\n\v\f\r", nominal);
        EXPECT_EQ(begin, cut + 1) << "piece " << k << " of " << length;
      }
      EXPECT_EQ(joined, text) << "pieces of " << length;
    }
  }
}

TEST(PiecewiseLoad, RecordsAcrossPieceBoundaries) {
  const struct {
    const char* input;
    std::int64_t total;  // -1: a read error
  } cases[] = {
      {"A\nB\n4\nB\nC\n1\nA\nC\n3\n", 4},       // one token a line
      {"A B 5kg\nC 1\n", 6},                    // a glued name before a line feed
      {"A B 5kg C\n1\n", 6},                    //
      {"A B\n2147483648\nC D 1\n", 0},          // out of range in the next piece ends it
      {"A B 1\nC\nD\n+\n7\nE F 1\n", 1},        // a lone sign ends it
      {"A B 3\nC\nD", 3},                       // incomplete at the end
      {"A B 3\n\n\n\n\n\n\n\n\n\nC D 4\n", 7},  // pieces of blank lines only
      {"A B 1\nlongname1234567890 longname1234567890x 2\n", 3},
  };
  ThreadPool pool(3);
  for (const auto& c : cases) {
    for (const std::uint64_t piece : {1, 2, 3, 4, 6, 9}) {
      const std::optional<std::int64_t> total = piecewiseTotal(c.input, kNoError, pool, piece, 4);
      ASSERT_TRUE(total) << c.input;
      EXPECT_EQ(*total, c.total) << c.input << " in pieces of " << piece;
    }
  }
}

TEST(PiecewiseLoad, ReadErrorOnlyWhereTheSequentialReaderMeetsOne) {
  ThreadPool pool(4);
  const std::string text = "A B 1\nC D 2\nE F x\nG H 3\n";
  const std::size_t bad = text.find('x');
  for (std::uint64_t errorFrom = 0; errorFrom <= text.size(); ++errorFrom) {
    const std::optional<std::int64_t> total = piecewiseTotal(text, errorFrom, pool, 2, 3);
    // The bad record ends the input once its weight's first byte is read.
    if (errorFrom > bad) {
      ASSERT_TRUE(total) << errorFrom;
      EXPECT_EQ(*total, 3) << errorFrom;
    } else {
      EXPECT_FALSE(total) << errorFrom;
    }
  }
}

}  // namespace
