// The whole program on 1, 2, 3 and 8 threads against the independent
// verifier, on generated graphs of every shape, with pieces small enough that
// every thread gets many, and reads of the file through the page cache and
// around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "support/binary_test.hpp"
#include "support/ring_graph.hpp"

namespace {

using mstweight::testing::runProgram;
using mstweight::testing::RunResult;

class ParallelAgreement : public mstweight::testing::BinaryTest {
 protected:
  std::string generate(const std::string& name, const std::vector<std::string>& options) {
    std::string path = (dir_ / name).string();
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-o", path});
    const RunResult result = runProgram(GENERATOR_BINARY, args);
    EXPECT_EQ(result.status, 0) << result.err;
    return path;
  }

  static std::string runInProcess(const std::string& path, const mstweight::RunShape& shape) {
    std::FILE* out = std::tmpfile();
    const char* argv[] = {"mstweight", path.c_str(), nullptr};
    mstweight::runMstweight(2, argv, out, shape);
    std::rewind(out);
    std::string line;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out))
      line.push_back(static_cast<char>(c));
    std::fclose(out);
    return line;
  }
};

TEST_F(ParallelAgreement, EveryShapeOnEveryThreadCount) {
  const std::vector<std::vector<std::string>> graphs = {
      {"--records", "20000"},
      {"--records", "20000", "--vertices", "300", "--weights", "small", "--dup-frac", "0.2",
       "--self-frac", "0.01"},
      {"--records", "6000", "--vertices", "5000", "--weights", "int32", "--names", "numeric"},
      {"--records", "5000", "--names", "long", "--name-len", "30", "--dup-frac", "0.3"},
      {"--records", "8000", "--names", "prefixed", "--name-len", "40", "--dup-frac", "0.1"},
      {"--shape", "rmat", "--records", "20000", "--seed", "9"},
      {"--shape", "grid", "--rows", "60", "--cols", "90", "--grid-drop", "0.3", "--grid-diag",
       "0.2", "--dup-frac", "0.1"},
      {"--shape", "bipartite", "--records", "20000", "--self-frac", "0.01"},
      {"--shape", "repeats", "--records", "30000", "--vertices", "6000", "--weights", "small"},
  };
  int index = 0;
  for (const std::vector<std::string>& options : graphs) {
    const std::string path = generate("g" + std::to_string(index++) + ".txt", options);
    const RunResult verified = runProgram(VERIFIER_BINARY, {path});
    std::string shown;
    for (const std::string& option : options) shown += option + " ";
    ASSERT_EQ(verified.status, 0) << shown;
    for (const unsigned workers : {1U, 2U, 3U, 8U}) {
      for (const std::uint64_t piece : {std::uint64_t{4096}, std::uint64_t{65536}}) {
        mstweight::RunShape shape;
        shape.workers = workers;
        shape.parallelFromBytes = 0;
        shape.pieceBytes = piece;
        shape.alwaysAroundCache = piece == 65536;
        EXPECT_EQ(runInProcess(path, shape), verified.out)
            << shown << "on " << workers << " threads, pieces of " << piece;
      }
    }
  }
}

// A ring and its chords: components grow by long chains of hooks, over many
// rounds, on every thread count.
TEST_F(ParallelAgreement, RingOfChainedHooks) {
  const mstweight::testing::GraphText ring = mstweight::testing::ringGraph(60000);
  const std::string path = file("ring.txt", ring.records);
  for (const unsigned workers : {2U, 3U, 8U}) {
    mstweight::RunShape shape;
    shape.workers = workers;
    shape.parallelFromBytes = 0;
    shape.pieceBytes = 65536;
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(runInProcess(path, shape), std::to_string(ring.total) + "\n") << workers;
    }
  }
}

// A log of a few pairs restated over and over, long enough that each piece
// is compacted (in pieces of 1 MiB at their end, in one piece of all of it
// also while it is read): the last record of a pair wins across pieces,
// heavier or lighter, and a no-edge weight hides the pair's earlier records.
TEST_F(ParallelAgreement, RepeatedPairsAcrossPieces) {
  std::string log;
  constexpr int kRecords = 1200000;
  for (int i = 0; i < kRecords; ++i) {
    const int pair = i % 60;
    std::int64_t weight = (std::int64_t{i} * 7919) % 1000 - 500;
    if (pair % 7 == 0 && i > kRecords - 20000) weight = 2147483647;
    log += "p" + std::to_string(pair) + " q" + std::to_string(pair % 9) + " " +
           std::to_string(weight) + "\n";
  }
  const std::string path = file("log.txt", log);
  mstweight::RunShape one;
  one.workers = 1;
  const std::string expected = runInProcess(path, one);
  for (const unsigned workers : {2U, 3U, 8U}) {
    for (const std::uint64_t piece : {std::uint64_t{1} << 20, std::uint64_t{64} << 20}) {
      mstweight::RunShape shape;
      shape.workers = workers;
      shape.parallelFromBytes = 0;
      shape.pieceBytes = piece;
      EXPECT_EQ(runInProcess(path, shape), expected) << workers << " workers, pieces of " << piece;
    }
  }
}

// Vertices named "v0", "v1", ... have their ids kept by number: a leaf of a
// star whose name only looks like one of them ("v07", "v+7", "7", past the
// numbers kept) is a vertex of its own, so that every leaf's edge counts.
TEST_F(ParallelAgreement, NamesThatLookNumberedStayApart) {
  std::string text;
  std::int64_t total = 0;
  constexpr int kPath = 4000;
  for (int i = 0; i < kPath; ++i) {
    text += "v" + std::to_string(i) + " v" + std::to_string(i + 1) + " 1\n";
    total += 1;
  }
  const char* leaves[] = {"v7",          "v07",          "v007",      "v+7", "v-7",
                          "7",           "07",           "V7",        "v7x", "v",
                          "v4294967296", "v99999999999", "v70000000", "w7",  "vv7"};
  std::int64_t weight = 1000;
  for (const char* leaf : leaves) {
    text += std::string("hub ") + leaf + " " + std::to_string(weight) + "\n";
    total += weight++;
  }
  text += "hub v4000 -5\n";  // joins the star to the path
  total += -5 - 1000;        // and "v7" is on the path already, by a lighter edge
  const std::string path = file("lookalikes.txt", text);
  for (const unsigned workers : {1U, 2U, 3U, 8U}) {
    mstweight::RunShape shape;
    shape.workers = workers;
    shape.parallelFromBytes = 0;
    shape.pieceBytes = 4096;
    EXPECT_EQ(runInProcess(path, shape), std::to_string(total) + "\n") << workers << " workers";
  }
}

}  // namespace
