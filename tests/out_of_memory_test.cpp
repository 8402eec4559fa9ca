// Runs the built binary under a sweep of address-space limits: at every limit
// at which it starts at all, the run must end in the one line of a total or
// "Not enough memory.", with nothing on standard error and status 0. The
// limits just above the smallest workable one are where even the exception
// reporting a failed allocation can no longer be allocated.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "support/address_limit_skip.hpp"
#include "support/binary_test.hpp"
#include "support/ring_graph.hpp"

namespace {

using mstweight::testing::RunOptions;
using mstweight::testing::RunResult;

constexpr rlim_t kKiB = 1024;
constexpr rlim_t kMiB = 1024 * kKiB;

class OutOfMemory : public mstweight::testing::BinaryTest {
 protected:
  void SetUp() override {
    MSTWEIGHT_SKIP_WITHOUT_ADDRESS_LIMITS();
    BinaryTest::SetUp();
  }

  static RunResult runLimited(const std::string& graph, rlim_t limit) {
    RunOptions options;
    options.addressSpaceLimit = limit;
    return run({graph}, options);
  }

  // Whether the program starts at all under `limit`: started with no
  // argument, it prints its usage line. Below some limit the dynamic loader
  // cannot map the libraries (status 127), or a static binary's C runtime
  // cannot set itself up (killed before main); above it, it always starts.
  static bool starts(rlim_t limit) {
    RunOptions options;
    options.addressSpaceLimit = limit;
    const RunResult result = run({}, options);
    return result.status == 0 && result.out.rfind("Usage: ", 0) == 0;
  }

  // The smallest limit at which the program starts.
  static rlim_t smallestStartingLimit() {
    rlim_t failing = 64 * kMiB;
    while (starts(failing)) {
      failing /= 2;
      if (failing < 64 * kKiB) {
        ADD_FAILURE() << "no limit keeps the program from starting";
        return kMiB;
      }
    }
    rlim_t starting = 2 * failing;
    while (starting - failing > 1) {
      const rlim_t middle = failing + (starting - failing) / 2;
      (starts(middle) ? starting : failing) = middle;
    }
    return starting;
  }

  // Runs at every limit of `limits`; each run must print `total` or the
  // out-of-memory line. Returns how many printed the total.
  static int expectOneLineAtEach(const std::string& graph, const std::vector<rlim_t>& limits,
                                 const std::string& total) {
    int totals = 0;
    for (const rlim_t limit : limits) {
      const RunResult result = runLimited(graph, limit);
      SCOPED_TRACE("address-space limit " + std::to_string(limit));
      EXPECT_TRUE(result.out == total + "\n" || result.out == "Not enough memory.\n")
          << "stdout: " << result.out;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 0) << "(-1: killed by a signal)";
      if (result.out == total + "\n") ++totals;
    }
    return totals;
  }

  static std::vector<rlim_t> steps(rlim_t from, rlim_t to, rlim_t step) {
    std::vector<rlim_t> limits;
    for (rlim_t limit = from; limit < to; limit += step) limits.push_back(limit);
    return limits;
  }
};

TEST_F(OutOfMemory, EveryLimitAboveTheStartOnASmallGraph) {
  const std::string graph = file("triangle.txt", "A B 4\nB C 1\nA C 3\n");
  const rlim_t start = smallestStartingLimit();
  // Page by page over the first half MiB, where the run's first allocations
  // fail, then coarser up to where it succeeds.
  std::vector<rlim_t> limits = steps(start, start + 512 * kKiB, 4 * kKiB);
  for (const rlim_t limit : steps(start + 512 * kKiB, start + 8 * kMiB, 64 * kKiB)) {
    limits.push_back(limit);
  }
  for (const rlim_t extra : {16 * kMiB, 32 * kMiB, 64 * kMiB}) limits.push_back(start + extra);
  const int totals = expectOneLineAtEach(graph, limits, "4");
  EXPECT_GT(totals, 0) << "the sweep never reached a limit at which the graph fits";
  EXPECT_LT(totals, static_cast<int>(limits.size())) << "the sweep never ran out of memory";
}

// A graph whose arrays grow past the size at which they are mapped from the
// kernel instead of taken from malloc, so that the sweep also reaches
// failures while the edges are collected, the adjacency is built and the
// forest is grown.
TEST_F(OutOfMemory, EveryPhaseOfALargerGraph) {
  const mstweight::testing::GraphText ring = mstweight::testing::ringGraph(200000);
  const std::string graph = file("ring.txt", ring.records);
  const rlim_t start = smallestStartingLimit();
  // It fits in about 20 MiB above the start.
  std::vector<rlim_t> limits = steps(start, start + 32 * kMiB, 256 * kKiB);
  for (const rlim_t extra : {64 * kMiB, 128 * kMiB}) limits.push_back(start + extra);
  const int totals = expectOneLineAtEach(graph, limits, std::to_string(ring.total));
  EXPECT_GT(totals, 0) << "the sweep never reached a limit at which the graph fits";
  EXPECT_LT(totals, static_cast<int>(limits.size())) << "the sweep never ran out of memory";
}

// A graph large enough to be read in pieces on several threads (where the
// machine has several CPUs and the limit leaves room for them): below that
// room the one-thread program runs, above it threads start, some of their
// stacks failing at the lower limits. (Allocation failures inside each
// threaded phase are the allocation-failure tests' part.)
TEST_F(OutOfMemory, EveryPhaseOnSeveralThreads) {
  const mstweight::testing::GraphText ring = mstweight::testing::ringGraph(320000);
  ASSERT_GT(ring.records.size(), std::size_t{8} << 20) << "too small for the parallel path";
  const std::string graph = file("ring.txt", ring.records);
  const rlim_t start = smallestStartingLimit();
  // Threads start from kAddressSpacePerWorker * 2 on (see usableWorkers).
  std::vector<rlim_t> limits = steps(start, start + 64 * kMiB, 2 * kMiB);
  for (const rlim_t limit : steps(512 * kMiB, 1536 * kMiB, 16 * kMiB)) limits.push_back(limit);
  const int totals = expectOneLineAtEach(graph, limits, std::to_string(ring.total));
  EXPECT_GT(totals, 0) << "the sweep never reached a limit at which the graph fits";
  EXPECT_LT(totals, static_cast<int>(limits.size())) << "the sweep never ran out of memory";
}

}  // namespace
