#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mstweight {

// A fork-join pool: run() calls a task once on each of its workers at the
// same time, the calling thread being worker 0, and returns when all have
// returned. The threads are started once, by the constructor, so that a
// pipeline of many short phases pays for thread start-up only once. Between
// runs they poll for the next one for a few tens of microseconds before they
// sleep on a condition variable, and so does the caller for the last of
// them (spin_wait.hpp).
//
// Where a thread cannot be started (under an address-space limit, each
// thread's stack is a mapping that may fail), or memory for it runs out, the
// pool simply has fewer workers: every caller is correct for any count.
class ThreadPool {
 public:
  // A pool of at most `workers` workers (at least 1), the caller included.
  explicit ThreadPool(unsigned workers);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  [[nodiscard]] unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Calls task(worker) for each worker in [0, size()) at once and waits for
  // all. If any call throws, the first exception is rethrown here once all
  // have returned. Not reentrant: a task must not call run() itself.
  void run(const std::function<void(unsigned)>& task);

 private:
  void serve(unsigned worker);
  void runAndRecord(unsigned worker);
  // Waits for a run after `seen`, or for the pool to stop; false once it
  // stops.
  bool awaitRun(std::size_t seen);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(unsigned)>* task_ = nullptr;
  // Of the run under way; workers wait for it to change. Changed, like
  // stopping_, under the mutex, so that a sleeper cannot miss it.
  std::atomic<std::size_t> generation_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned> running_{0};  // workers of this run not yet finished
  unsigned sleepers_ = 0;             // workers asleep on wake_ (under the mutex)
  bool callerAsleep_ = false;         // the caller asleep on done_ (under the mutex)
  std::exception_ptr failure_;
};

}  // namespace mstweight
