// Reads around the page cache against the bytes of the file: every offset
// and length, aligned or not, inside a window, across windows and past the
// end; windows read ahead; two files at once; many threads at once.
#include "app/uncached_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace mstweight {
namespace {

class UncachedFileTest : public ::testing::Test {
 protected:
  // A file of `bytes` bytes that tell their own offset, opened plainly.
  int create(const std::string& name, std::size_t bytes, unsigned seed) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("mstweight_uncached_" + std::to_string(::getpid()) + name);
    paths_.push_back(path);
    std::string content(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
      content[i] = static_cast<char>('a' + (i * 7 + i / 4096 + seed) % 26);
    }
    std::ofstream(path, std::ios::binary) << content;
    contents_.push_back(content);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    descriptors_.push_back(descriptor);
    return descriptor;
  }

  // Reads [offset, offset + length) as a reader does, until the end.
  static std::string readRange(UncachedFile& file, std::uint64_t offset, std::size_t length) {
    std::string got;
    std::vector<char> buffer(length);
    while (got.size() < length) {
      const std::ptrdiff_t n = file.readAt(buffer.data(), length - got.size(), offset + got.size());
      EXPECT_GE(n, 0);
      if (n <= 0) break;
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
  }

  void TearDown() override {
    for (const int descriptor : descriptors_) {
      if (descriptor >= 0) ::close(descriptor);
    }
    for (const std::filesystem::path& path : paths_) std::filesystem::remove(path);
  }

  std::vector<std::filesystem::path> paths_;
  std::vector<std::string> contents_;
  std::vector<int> descriptors_;
};

constexpr std::size_t kWindow = UncachedFile::kWindowBytes;

TEST_F(UncachedFileTest, ReadsWhatTheFileHolds) {
  const std::size_t size = 2 * kWindow + 12345;  // not a whole block
  const int descriptor = create("a", size, 0);
  const auto file = UncachedFile::open(descriptor);
  if (!file) GTEST_SKIP() << "no reads around the cache on this file system";
  const std::string& content = contents_[0];
  struct Case {
    std::uint64_t offset;
    std::size_t length;
  };
  const Case cases[] = {
      {0, 1},
      {1, 4095},
      {4095, 2},                             // across a block
      {100, UncachedFile::kLargeReadBytes},  // a large read, unaligned
      {kWindow - 10, 1 << 20},               // across a window
      {kWindow + 4096 - 3, 7},               // small, unaligned, in a later window
      {size - 5000, 1 << 20},                // on past the end
      {size - 1, 1},
  };
  for (const Case& c : cases) {
    const std::size_t expected = std::min<std::size_t>(c.length, size - c.offset);
    EXPECT_EQ(readRange(*file, c.offset, c.length), content.substr(c.offset, expected))
        << "offset " << c.offset << ", length " << c.length;
  }
  char byte = 0;
  EXPECT_EQ(file->readAt(&byte, 1, size), 0);
  EXPECT_EQ(file->readAt(&byte, 1, size + 100000), 0);
  // Back to the start after the end, in reads of an odd length.
  std::string whole;
  while (whole.size() < size) {
    const std::string part = readRange(*file, whole.size(), 1000003);
    ASSERT_FALSE(part.empty());
    whole += part;
  }
  EXPECT_EQ(whole, content);
}

TEST_F(UncachedFileTest, EachFileReadsItsOwnBytes) {
  const auto first = UncachedFile::open(create("a", kWindow / 2, 1));
  const auto second = UncachedFile::open(create("b", kWindow / 2, 2));
  if (!first || !second) GTEST_SKIP() << "no reads around the cache on this file system";
  // On one thread, the second file's read at the same offset must not be
  // served from the first file's window.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(readRange(*first, 5000, 100000), contents_[0].substr(5000, 100000));
    EXPECT_EQ(readRange(*second, 5000, 100000), contents_[1].substr(5000, 100000));
  }
}

// A thread that says where it reads on has its next window read ahead, and
// at the end of what it said, the first window of where it reads next; what
// it then reads, in order, out of order or elsewhere, is the file's bytes,
// also where the file goes while a window is still being read ahead.
TEST_F(UncachedFileTest, ReadsAheadWhereTold) {
  const std::size_t size = 3 * kWindow + 12345;
  const auto file = UncachedFile::open(create("a", size, 4));
  if (!file) GTEST_SKIP() << "no reads around the cache on this file system";
  const std::string& content = contents_[0];
  constexpr std::uint64_t kUnknown = PositionalSource::kUnknown;
  constexpr std::size_t kLarge = UncachedFile::kLargeReadBytes;
  struct Read {
    std::uint64_t offset;
    std::size_t length;
  };
  struct Case {
    std::uint64_t from, end, then;  // said
    std::vector<Read> reads;        // then read, each to its end
  };
  const Case cases[] = {
      {100, size, kUnknown, {{100, size - 100}}},                  // to the end of the file
      {5000, kWindow + 7000, kUnknown, {{5000, kWindow + 2000}}},  // a short last window
      {0,
       size,
       kUnknown,
       {{0, 2 * kLarge}, {2 * kWindow + 99, kWindow}}},            // stops, reads elsewhere
      {kWindow, 2 * kWindow, kUnknown, {{kWindow / 2, kWindow}}},  // before the range
      {0, 3 * kWindow, kUnknown, {{3 * kWindow - 1000, 2000}}},    // past the range
      // Then where it said, small reads first (a piece's search for its
      // start and its end), or elsewhere.
      {7,
       kWindow + 10,
       2 * kWindow - 1,
       {{7, kWindow + 3}, {2 * kWindow - 1, 100}, {3 * kWindow - 1, 100}, {2 * kWindow, kWindow}}},
      {0, kWindow, kWindow + 77, {{0, kWindow}, {5, 100}, {kWindow + 77, kLarge}}},
      {0, kWindow / 2, 3 * kWindow, {{0, kWindow / 2}, {kWindow, kLarge}}},
  };
  for (const Case& c : cases) {
    file->expectReadsThrough(c.from, c.end, c.then);
    for (const Read& read : c.reads) {
      const std::size_t expected = std::min<std::size_t>(read.length, size - read.offset);
      EXPECT_EQ(readRange(*file, read.offset, read.length), content.substr(read.offset, expected))
          << "said " << c.from << " to " << c.end << " then " << c.then << ", read " << read.length
          << " at " << read.offset;
    }
  }
  // The file goes while the window after the first is being read; another
  // file, opened on the descriptor number it may get again, reads its own.
  auto second = UncachedFile::open(create("b", size, 5));
  ASSERT_NE(second, nullptr);
  second->expectReadsThrough(0, size, kUnknown);
  EXPECT_EQ(readRange(*second, 0, kLarge), contents_[1].substr(0, kLarge));
  ::close(descriptors_[1]);
  descriptors_[1] = -1;
  second.reset();
  const auto third = UncachedFile::open(create("c", size, 6));
  ASSERT_NE(third, nullptr);
  // Where the window read ahead of the second file would serve.
  third->expectReadsThrough(kWindow, size, kUnknown);
  EXPECT_EQ(readRange(*third, kWindow, size - kWindow), contents_[2].substr(kWindow));
}

TEST_F(UncachedFileTest, ThreadsReadAtOnce) {
  const std::size_t size = 5 * kWindow + 777;
  const auto file = UncachedFile::open(create("a", size, 3));
  if (!file) GTEST_SKIP() << "no reads around the cache on this file system";
  constexpr unsigned kThreads = 6;
  // Pieces across windows, every other one read ahead.
  constexpr std::size_t kPiece = kWindow / 2 + 300001;
  std::vector<std::string> pieces((size + kPiece - 1) / kPiece);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t k = t; k < pieces.size(); k += kThreads) {
        const std::size_t length = std::min(kPiece, size - k * kPiece);
        if (k % 2 == 0) {
          // and the piece after the next one's after it
          file->expectReadsThrough(k * kPiece, k * kPiece + length, (k + kThreads) * kPiece);
        }
        pieces[k] = readRange(*file, k * kPiece, length);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;
  EXPECT_EQ(whole, contents_[0]);
}

}  // namespace
}  // namespace mstweight
