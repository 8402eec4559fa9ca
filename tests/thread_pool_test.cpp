// The fork-join pool and the CPU count it is sized by.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parallel/cpu_count.hpp"
#include "parallel/parallel_for.hpp"
#include "parallel/thread_pool.hpp"

namespace {

using mstweight::ThreadPool;

// Runs back to back find the workers polling; runs after a pause find them
// asleep, and a slow worker puts the caller to sleep waiting for it.
TEST(ThreadPool, EachWorkerOnceARunAndExceptionsReachTheCaller) {
  for (const unsigned workers : {1U, 2U, 5U}) {
    ThreadPool pool(workers);
    ASSERT_EQ(pool.size(), workers);
    for (int run = 0; run < 60; ++run) {
      const int kind = run % 3;  // 0: back to back, 1: after a pause, 2: a slow worker
      if (kind == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::vector<std::atomic<int>> calls(workers);
      pool.run([&](unsigned worker) {
        if (kind == 2 && worker == workers - 1) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        calls[worker].fetch_add(1);
      });
      for (unsigned w = 0; w < workers; ++w) {
        EXPECT_EQ(calls[w].load(), 1) << "worker " << w << ", run " << run;
      }
    }
    // The first failure is rethrown once all have returned, and the pool
    // still works afterwards.
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.run([&](unsigned worker) {
      finished.fetch_add(1);
      if (worker == workers - 1) throw std::runtime_error("worker failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), static_cast<int>(workers));
    std::atomic<int> after{0};
    pool.run([&](unsigned) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), static_cast<int>(workers));
  }
}

TEST(ParallelFor, CoversTheRangeOnceInBlocks) {
  ThreadPool pool(4);
  for (const std::size_t count : {0UL, 1UL, 7UL, 1000UL, 12345UL}) {
    for (const std::size_t grain : {1UL, 3UL, 64UL, 100000UL}) {
      std::vector<std::atomic<int>> hits(count);
      mstweight::parallelFor(pool, count, grain, [&](std::size_t begin, std::size_t end, unsigned) {
        EXPECT_LE(end - begin, grain);
        for (std::size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
      });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << i;
    }
  }
}

TEST(UsableCpus, AtLeastOneAndNoMoreThanTheAffinityMask) {
  const unsigned cpus = mstweight::usableCpus();
  EXPECT_GE(cpus, 1U);
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_LE(cpus, static_cast<unsigned>(CPU_COUNT(&set)));
  // One CPU allowed: one CPU used.
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(mstweight::usableCpus(), 1U);
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
#endif
}

}  // namespace
