// End-to-end: once the bytes that have arrived end the input (a bad record),
// the answer comes at once, and nothing the input does later (a read error,
// a writer that never closes) changes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/binary_test.hpp"
#include "support/fifo_writer.hpp"

namespace {

using mstweight::testing::expectLine;
using mstweight::testing::FifoWriter;
using mstweight::testing::RunOptions;
using mstweight::testing::RunResult;

using ReadFault = mstweight::testing::BinaryTest;

// read(2) delivers the bytes, then fails with EIO (tests/support/scripted_read.cpp).
TEST_F(ReadFault, ErrorAfterTheBytesThatEndTheInput) {
#ifdef MSTWEIGHT_NO_PRELOAD
  GTEST_SKIP() << "a static or emulated binary does not load preloaded libraries";
#endif
  const struct {
    const char* delivered;
    const char* expected;
  } cases[] = {
      {"A B 1\nC D x\n", "1"},
      {"A B 1\nC D 2147483648 E F 1\n", "1"},
      {"A B 1\nC D 2\n", "Failed to read file."},
      {"A B 1\nC D 2", "Failed to read file."},
      {"", "Failed to read file."},
  };
  for (const auto& c : cases) {
    RunOptions scripted;
    scripted.extraEnvironment = {std::string("LD_PRELOAD=") + MSTWEIGHT_SCRIPTED_READ,
                                 std::string("MSTWEIGHT_READ_SCRIPT=") + c.delivered};
#ifdef MSTWEIGHT_SANITIZED
    // The sanitizer runtime then is not the first library loaded.
    scripted.extraEnvironment.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    SCOPED_TRACE(c.delivered);
    expectLine(run({file("g.txt", "")}, scripted), c.expected);
  }
}

// A FIFO writer sends a bad record and then holds the FIFO open without
// writing, far longer than a run takes. The answer must arrive while it
// still holds it: the writer only closes once the run is over, or after the
// hold when the binary waits for it.
TEST_F(ReadFault, AnswerBeforeThePausedWriterCloses) {
  constexpr auto kHold = std::chrono::seconds(60);
  for (const bool throughStdin : {false, true}) {
    const std::string fifo = (dir_ / ("fifo" + std::to_string(throughStdin))).string();
    FifoWriter writer(
        fifo,
        [](int fd) {
          const std::string bytes = "A B 1\nC D x\n";
          return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        },
        kHold);
    RunOptions options;
    if (throughStdin) options.stdinPath = fifo;
    const RunResult result = run({throughStdin ? "/dev/stdin" : fifo}, options);
    SCOPED_TRACE(throughStdin ? "/dev/stdin" : "FIFO path");
    EXPECT_TRUE(writer.finish()) << "the writer closed before the answer came";
    expectLine(result, "1");
  }
}

}  // namespace
