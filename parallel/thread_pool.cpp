#include "parallel/thread_pool.hpp"

#include <utility>

#include "memory/large_blocks.hpp"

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
      break;
    }
  }
}

ThreadPool::~ThreadPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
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

void ThreadPool::serve(unsigned worker) {
  std::size_t seen = 0;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    runAndRecord(worker);
    bool last = false;
    {
      const std::lock_guard lock(mutex_);
      last = --running_ == 0;
    }
    if (last) done_.notify_one();
  }
}

void ThreadPool::run(const std::function<void(unsigned)>& task) {
  {
    const std::lock_guard lock(mutex_);
    task_ = &task;
    failure_ = nullptr;
    running_ = static_cast<unsigned>(threads_.size());
    ++generation_;
  }
  wake_.notify_all();
  runAndRecord(0);
  std::exception_ptr failure;
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
    task_ = nullptr;
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace mstweight
