#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace mstweight {

// Units of work numbered from 0, finished in any order by several workers:
// the frontier is the first unit not yet finished, so every unit before it
// is done. Memory that only the units before the frontier read can go back
// to the system behind it, while the workers are still busy further on.
class OrderedFrontier {
 public:
  explicit OrderedFrontier(std::size_t units) : done_(units, false) {}

  // Marks `unit` finished, then calls onAdvance(frontier) with the lock held,
  // whether or not the frontier moved: the calls come one at a time and
  // never see it fall.
  template <class OnAdvance>
  void finish(std::size_t unit, OnAdvance&& onAdvance) {
    const std::lock_guard lock(mutex_);
    done_[unit] = true;
    while (frontier_ < done_.size() && done_[frontier_]) ++frontier_;
    onAdvance(frontier_);
  }

 private:
  std::mutex mutex_;
  std::vector<bool> done_;
  std::size_t frontier_ = 0;
};

}  // namespace mstweight
