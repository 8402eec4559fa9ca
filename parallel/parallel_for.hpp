#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "parallel/thread_pool.hpp"

namespace mstweight {

// Calls body(begin, end, worker) over [0, count) in blocks of `grain` indices,
// which the pool's workers take in increasing order as they become free. Runs
// inline, as one block, when the pool has one worker or the range is a single
// block.
template <class Body>
void parallelFor(ThreadPool& pool, std::size_t count, std::size_t grain, Body&& body) {
  if (count == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  if (pool.size() == 1 || count <= grain) {
    body(std::size_t{0}, count, 0U);
    return;
  }
  std::atomic<std::size_t> next{0};
  pool.run([&](unsigned worker) {
    while (true) {
      const std::size_t begin = next.fetch_add(grain, std::memory_order_relaxed);
      if (begin >= count) return;
      body(begin, std::min(count, begin + grain), worker);
    }
  });
}

// A grain that gives each worker about `blocksPerWorker` blocks of `count`.
inline std::size_t grainFor(const ThreadPool& pool, std::size_t count,
                            std::size_t blocksPerWorker = 8) {
  return std::max<std::size_t>(1, count / (std::size_t{pool.size()} * blocksPerWorker));
}

}  // namespace mstweight
