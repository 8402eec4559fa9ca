// Inputs at the edges of size: huge tokens, long runs of whitespace, a stream
// of more than 4 GiB, a long log of repeated contacts. Each takes seconds, so
// they carry the ctest label `long` (skip them with `ctest -LE long`).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/binary_test.hpp"
#include "support/fifo_writer.hpp"

namespace {

namespace fs = std::filesystem;
using mstweight::testing::expectLine;
using mstweight::testing::FifoWriter;
using mstweight::testing::RunOptions;
using mstweight::testing::RunResult;

using LongFault = mstweight::testing::BinaryTest;

TEST_F(LongFault, QuarterGigabyteName) {
  const fs::path path = dir_ / "big-name.txt";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string chunk(1 << 20, 'n');
    for (int i = 0; i < 256; ++i) out << chunk;
    out << " b 1\nc d 2\n";
  }
  expectLine(run({path.string()}), "3");
}

// 64 MiB of whitespace between records and inside one: memory must not grow
// with it (the run is within a 48 MiB address-space limit where the sanitizers
// allow one).
TEST_F(LongFault, SixtyFourMegabytesOfWhitespace) {
  std::string chunk;
  for (int i = 0; i < (1 << 20); ++i) chunk += " \t\r\n\v\f"[i % 6];
  const fs::path path = dir_ / "blank.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << "A B 4";
    for (int i = 0; i < 32; ++i) out << chunk;
    out << "B";
    for (int i = 0; i < 32; ++i) out << chunk;
    out << "C 1";
  }
  RunOptions limited;
#ifndef MSTWEIGHT_SANITIZED
  limited.addressSpaceLimit = rlim_t{48} << 20;
#endif
  expectLine(run({path.string()}, limited), "5");
}

// More bytes than 32 bits can count, through a pipe: no offset or counter
// may wrap. The stream ends inside a record, which is dropped.
TEST_F(LongFault, FiveGigabytesThroughAPipe) {
  const RunResult result = mstweight::testing::runProgram(
      "/bin/sh",
      {"-c", std::string("yes 'a b 1' | head -c 5G | ") + MSTWEIGHT_BINARY + " /dev/stdin"});
  expectLine(result, "1");
}

#ifndef MSTWEIGHT_SANITIZED
// Thirty million records over a thousand pairs would take 360 MB held as
// records; repeats are compacted away, so it runs within 256 MiB of address
// space, binary and libraries included.
TEST_F(LongFault, RepeatedContactsStayInBoundedMemory) {
  const std::string fifo = (dir_ / "contacts").string();
  FifoWriter writer(fifo, [](int fd) {
    std::string block;
    for (int i = 0; i < 30'000'000; ++i) {
      const int pair = i % 1000;
      // The weight falls as the log goes on, so the last record counts.
      block.append("p").append(std::to_string(pair)).append(" q");
      block.append(std::to_string(pair % 10)).append(" ");
      block.append(std::to_string(30'000'000 - i)).append("\n");
      if (block.size() > (1 << 16)) {
        if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
          return false;
        }
        block.clear();
      }
    }
    return write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
  });
  RunOptions limited;
  limited.addressSpaceLimit = rlim_t{256} << 20;
  const RunResult result = run({fifo}, limited);
  EXPECT_TRUE(writer.finish());
  // Pair k (p_k - q_{k mod 10}) last appears as record 29'999'000 + k, with
  // weight 1000 - k; the thousand pairs form a forest of 10 stars joined at
  // the p vertices only through their own q, so every pair is a tree edge.
  std::int64_t expected = 0;
  for (int k = 0; k < 1000; ++k) expected += 1000 - k;
  expectLine(result, std::to_string(expected));
}
#endif

}  // namespace
