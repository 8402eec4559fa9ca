// Runs the whole program in a child process once for every allocation a run
// makes, failing that allocation (and, in some modes, every later one too).
// Each run must still write exactly one line, the total or "Not enough
// memory.", with nothing left allocated, even where the exception reporting
// the failure cannot be allocated either.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/driver.hpp"
#include "support/failing_allocator.hpp"
#include "support/ring_graph.hpp"

#ifdef MSTWEIGHT_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace allocations = mstweight::testing::allocations;

struct Report {
  allocations::Tally tally;
  int leaks = 0;  // what LeakSanitizer found, where it runs
};

struct Outcome {
  std::string out;
  int status = -1;               // -1: killed by a signal
  std::optional<Report> report;  // none when the run ended the process itself
};

// The program's defaults: a small graph is read by one thread.
const mstweight::RunShape kOneThread = [] {
  mstweight::RunShape shape;
  shape.workers = 1;
  return shape;
}();

Outcome runInChild(const std::string& graph, allocations::Plan plan,
                   const mstweight::RunShape& shape) {
  std::FILE* out = std::tmpfile();
  int reportPipe[2];
  if (out == nullptr || pipe(reportPipe) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(reportPipe[0]);
    const char* argv[] = {"mstweight", graph.c_str(), nullptr};
    allocations::start(plan);
    mstweight::runMstweight(2, argv, out, shape);
    Report report{allocations::stop(), 0};
#ifdef MSTWEIGHT_SANITIZED
    report.leaks = __lsan_do_recoverable_leak_check();
#endif
    if (write(reportPipe[1], &report, sizeof report) != sizeof report) _exit(3);
    _exit(0);
  }
  close(reportPipe[1]);
  Outcome outcome;
  Report report;
  if (read(reportPipe[0], &report, sizeof report) == sizeof report) outcome.report = report;
  close(reportPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  char chunk[256];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fileno(out), chunk, sizeof chunk, at);
    if (got <= 0) break;
    outcome.out.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
  std::fclose(out);
  return outcome;
}

class AllocationFailure : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& path : files_) std::filesystem::remove(path);
  }

  std::string file(const std::string& name, const std::string& contents) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("mstweight-alloc-" + std::to_string(getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary) << contents;
    files_.push_back(path);
    return path.string();
  }

  // Fails allocation k for every k a clean run makes, in each mode. With
  // several threads the count of a run varies with the schedule, so a k past
  // the end of some run is no fault.
  static void expectOneLineWhereverAllocationFails(const std::string& graph,
                                                   const std::string& total,
                                                   const mstweight::RunShape& shape = kOneThread) {
    const bool threaded = shape.workers != 1;
    const Outcome clean = runInChild(graph, {}, shape);
    ASSERT_EQ(clean.out, total + "\n");
    ASSERT_TRUE(clean.report.has_value());
    EXPECT_EQ(clean.report->tally.live, 0);
    EXPECT_EQ(clean.report->tally.mappedBytes, 0);
    EXPECT_EQ(clean.report->leaks, 0);
    const std::size_t made = clean.report->tally.made;
    ASSERT_GT(made, 0U);

    const struct {
      const char* name;
      bool persistent;
      bool exceptionsFail;
    } modes[] = {
        {"only allocation k fails", false, false},
        {"allocation k and all after it fail", true, false},
        {"allocation k fails and no exception can be allocated", true, true},
    };
    for (const auto& mode : modes) {
      for (std::size_t k = 1; k <= made; ++k) {
        SCOPED_TRACE(std::string(mode.name) + ", k = " + std::to_string(k) + " of " +
                     std::to_string(made));
        const Outcome run = runInChild(graph, {k, mode.persistent, mode.exceptionsFail}, shape);
        EXPECT_TRUE(run.out == total + "\n" || run.out == "Not enough memory.\n")
            << "stdout: " << run.out;
        EXPECT_EQ(run.status, 0) << "(-1: killed by a signal)";
        if (mode.exceptionsFail) continue;  // the process ended inside the run
        ASSERT_TRUE(run.report.has_value()) << "the run ended the process";
        if (!threaded) {
          EXPECT_GE(run.report->tally.made, k) << "allocation k was never made";
        }
        EXPECT_EQ(run.report->tally.live, 0) << "memory left allocated";
        EXPECT_EQ(run.report->tally.mappedBytes, 0) << "memory left mapped";
        EXPECT_EQ(run.report->leaks, 0);
      }
    }
  }

  std::vector<std::filesystem::path> files_;
};

TEST_F(AllocationFailure, SmallGraphWithLongNames) {
  // Names past 8 bytes go to the name arena; one name longer than half the
  // reader's buffer makes it grow.
  const std::string longName(700000, 'n');
  expectOneLineWhereverAllocationFails(
      file("small.txt", "A B 4\nB C 1\nA C 3\nvertex-with-a-long-name C 2\n" + longName + " A 7\n"),
      "13");
}

// Arrays large enough to be mapped from the kernel rather than taken from
// malloc, in every phase: names, edges, adjacency, the forest's queue.
// The same on three threads, in pieces of a few bytes: every thread's
// allocations fail in turn, and the failure reaches the one line from any.
TEST_F(AllocationFailure, SmallGraphOnThreeThreads) {
  mstweight::RunShape shape;
  shape.workers = 3;
  shape.parallelFromBytes = 0;
  shape.pieceBytes = 24;
  shape.blockBytes = 64;
  const std::string longName(5000, 'n');
  std::string records = "A B 4\nB C 1\nA C 3\nvertex-with-a-long-name C 2\n" + longName + " A 7\n";
  for (int i = 0; i < 40; ++i)
    records += "x" + std::to_string(i) + " y" + std::to_string(i) + " 1\n";
  expectOneLineWhereverAllocationFails(file("threads.txt", records), "53", shape);
}

TEST_F(AllocationFailure, GraphWithMappedArrays) {
  const mstweight::testing::GraphText ring = mstweight::testing::ringGraph(200000);
  expectOneLineWhereverAllocationFails(file("ring.txt", ring.records), std::to_string(ring.total));
}

}  // namespace
