/*
 * Hands one task at a time to threads that live as long as the pool. run() sets the task and the
 * count of running workers, then raises the generation; each thread sees the change in awaitRun(),
 * calls the task and lowers the count, and the last one wakes the caller if it sleeps. Both sides
 * poll before sleeping on a condition variable.
 */
#include "parallel/thread_pool.hpp"

#include <utility>

#include "memory/large_blocks.hpp"
#include "parallel/spin_wait.hpp"

namespace mstweight {

ThreadPool::ThreadPool(unsigned workers) {
  if (workers > 1) {
    keepLargeBlocksMapped();
    padThreadHeaps();
    spareAddressSpaceForThreads();
  }
  for (unsigned w = 1; w < workers; ++w) {
    // Fewer workers where a thread cannot be started (std::system_error) or
    // its state not allocated (std::bad_alloc); see the class comment.
    try {
      threads_.reserve(workers - 1);
      threads_.emplace_back([this, w] { serve(w); });
    } catch (...) {
      // Stopping at the first failure keeps worker numbers dense: if thread 3 cannot start,
      // workers 0 to 2 remain and size() is 3.
      break;
    }
  }
}

ThreadPool::~ThreadPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ThreadPool::runAndRecord(unsigned worker) {
  try {
    (*task_)(worker);
  } catch (...) {
    const std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

bool ThreadPool::awaitRun(std::size_t seen) {
  const auto arrived = [&] {
    return generation_.load(std::memory_order_acquire) != seen ||
           stopping_.load(std::memory_order_acquire);
  };
  if (spinUntil(arrived)) return !stopping_.load(std::memory_order_acquire);
  std::unique_lock lock(mutex_);
  ++sleepers_;
  wake_.wait(lock, arrived);
  --sleepers_;
  return !stopping_.load(std::memory_order_acquire);
}

void ThreadPool::serve(unsigned worker) {
  std::size_t seen = 0;
  while (awaitRun(seen)) {
    seen = generation_.load(std::memory_order_acquire);
    runAndRecord(worker);
    if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // The last one out: the caller may have gone to sleep.
      bool wake = false;
      {
        // The count is already 0 here, so a caller that takes the mutex later sees that and does
        // not sleep; one that took it earlier has set callerAsleep_.
        const std::lock_guard lock(mutex_);
        wake = callerAsleep_;
      }
      if (wake) done_.notify_one();
    }
  }
}

void ThreadPool::run(const std::function<void(unsigned)>& task) {
  task_ = &task;
  failure_ = nullptr;
  // Relaxed is enough: the release increment of generation_ below publishes this count and the
  // task to the workers that acquire it.
  running_.store(static_cast<unsigned>(threads_.size()), std::memory_order_relaxed);
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    generation_.fetch_add(1, std::memory_order_release);
    wake = sleepers_ != 0;
  }
  if (wake) wake_.notify_all();
  runAndRecord(0);
  const auto finished = [this] { return running_.load(std::memory_order_acquire) == 0; };
  if (!spinUntil(finished)) {
    std::unique_lock lock(mutex_);
    callerAsleep_ = true;
    done_.wait(lock, finished);
    callerAsleep_ = false;
  }
  std::exception_ptr failure;
  {
    const std::lock_guard lock(mutex_);
    task_ = nullptr;
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace mstweight
