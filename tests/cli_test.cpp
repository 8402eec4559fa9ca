// End-to-end: runs the built binary and checks the exact bytes it writes,
// that it writes nothing to standard error, and that it exits with status 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

using Cli = mstweight::testing::BinaryTest;

TEST_F(Cli, WrongArgumentCountPrintsUsage) {
  const std::string usage = std::string("Usage: ") + MSTWEIGHT_BINARY + " <filename>";
  const std::string readable = file("g.txt", "A B 1\n");
  expectLine(run({}), usage);
  expectLine(run({readable, readable}), usage);
  expectLine(run({"", "", ""}), usage);
#ifndef MSTWEIGHT_EMULATOR  // which cannot start a program without a name
  RunOptions noName;
  noName.noArgv0 = true;
  expectLine(run({}, noName), "Usage: mstweight <filename>");
#endif
}

TEST_F(Cli, UnopenableInputs) {
  expectLine(run({(dir_ / "missing.txt").string()}), "Failed to open file.");
  expectLine(run({""}), "Failed to open file.");
  expectLine(run({dir_.string()}), "Failed to open file.");
  const std::string unreadable = file("locked.txt", "A B 1\n");
  chmod(unreadable.c_str(), 0);
  if (geteuid() != 0) expectLine(run({unreadable}), "Failed to open file.");
}

TEST_F(Cli, ReadErrorIsNotATotal) {
  // /proc/self/mem opens, and reading it from offset 0 fails with EIO.
  expectLine(run({"/proc/self/mem"}), "Failed to read file.");
}

TEST_F(Cli, BundledExamples) {
  expectLine(run({std::string(MSTWEIGHT_EXAMPLES) + "/triangle.txt"}), "4");
  expectLine(run({std::string(MSTWEIGHT_EXAMPLES) + "/two_components.txt"}), "7");
}

TEST_F(Cli, Totals) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"A B 4\nB C 1\nA C 3\n", "4"},
      {"A B 4\r\nB C 1\r\nA C 3\r\n", "4"},
      {"A B 4 B C 1 A C 3", "4"},
      {"", "0"},
      {"A B", "0"},
      {"A B -3\n", "-3"},
      {"A B 2 C D x E F 1\n", "2"},
      {"A B 5kg C 1\n", "6"},
      {"A B 1.000 C 2\n", "3"},
      {"A B 2147483647\n", "0"},
      {"A B 2147483646\nB C 2147483646\nC D 2147483646\n", "6442450938"},
      {"A B -2147483648\nB C -2147483648\n", "-4294967296"},
      {"A B 1000000\nB C 1000000\n", "2000000"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    expectLine(run({file("case" + std::to_string(n++), c.input)}), c.expected);
  }
}

TEST_F(Cli, LocaleChangesNothing) {
  RunOptions german;
  german.extraEnvironment = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8"};
  // "1.000" is the weight 1 and then the name ".000", never one thousand.
  expectLine(run({file("g.txt", "A B 1.000 C 2\nC D 1000000\n")}, german), "1000003");
}

TEST_F(Cli, ReadsPipesAndFifos) {
  const std::string graph = file("g.txt", "A B 4\nB C 1\nA C 3\n");
  RunOptions fromStdin;
  fromStdin.stdinPath = graph;
  expectLine(run({"/dev/stdin"}, fromStdin), "4");

  const std::string fifo = (dir_ / "fifo").string();
  FifoWriter writer(fifo, [](int fd) {
    // One byte at a time, so that every token is split across reads.
    for (const char c : std::string("A B 4\nB C 1\nA C 3")) {
      if (write(fd, &c, 1) != 1) return false;
    }
    return true;
  });
  const RunResult result = run({fifo});
  EXPECT_TRUE(writer.finish());
  expectLine(result, "4");
}

TEST_F(Cli, WriterStoppingMidRecord) {
  // The end of the input ends a digit run: a weight cut short is still a
  // weight. A sign or a name cut short leaves the record incomplete.
  const struct {
    const char* written;
    const char* expected;
  } cases[] = {{"A B 5\nC D 12", "17"}, {"A B 5\nC D -", "5"}, {"A B 5\nC D", "5"}};
  for (const auto& c : cases) {
    const std::string fifo = (dir_ / "fifo").string();
    FifoWriter writer(fifo, [&c](int fd) {
      const std::string bytes = c.written;
      return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    });
    const RunResult result = run({fifo});
    SCOPED_TRACE(c.written);
    EXPECT_TRUE(writer.finish());
    expectLine(result, c.expected);
    fs::remove(fifo);
  }
}

TEST_F(Cli, NulBytes) {
  expectLine(run({file("nul.txt", std::string(1 << 20, '\0'))}), "0");
  expectLine(run({file("nul-names.txt", std::string("\0 \0\0 5\n\0\0 x 2", 13))}), "7");
}

TEST_F(Cli, ClosedStdoutStillExitsZero) {
  RunOptions closed;
  closed.closedStdout = true;
  const RunResult result = run({file("g.txt", "A B 1\n")}, closed);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

#if !defined(MSTWEIGHT_SANITIZED) && !defined(MSTWEIGHT_EMULATOR)
// Address-space limits and the sanitizers' shadow memory do not mix, and an
// emulator does not hold its guest to the limit.
TEST_F(Cli, OutOfMemoryIsOneLine) {
  std::string records;
  for (int i = 0; i < 400000; ++i) {
    records += "vertex-name-" + std::to_string(i) + " other-" + std::to_string(i) + " 1\n";
  }
  const std::string graph = file("big.txt", records);
  RunOptions tight;
  tight.addressSpaceLimit = rlim_t{48} << 20;
  expectLine(run({graph}, tight), "Not enough memory.");
}
#endif

}  // namespace
