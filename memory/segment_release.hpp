#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "memory/huge_pages.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// An array cut into consecutive segments that workers finish in any order:
// each 2 MiB unit of its memory goes back to the system as soon as every
// segment that overlaps it is finished. A frontier (the first unfinished
// segment) would hold everything behind one slow segment: a power-law
// graph's first bucket, its hubs, takes one worker as long as all the rest
// take the others, and on a 50M-record R-MAT graph the whole scattered array
// stayed while the reduced buckets grew beside it (1.02 GB against 0.94 at
// the end of loading).
template <class T>
class SegmentRelease {
 public:
  // Segment s is elements [starts[s], starts[s + 1]) of `array`.
  SegmentRelease(PodArray<T>& array, std::span<const std::uint64_t> starts)
      : array_(array), starts_(starts) {
    const std::size_t units = unitOf(array.size()) + 1;
    pending_ = std::make_unique<std::atomic<std::uint32_t>[]>(units);
    for (std::size_t s = 0; s + 1 < starts.size(); ++s) {
      forEachUnit(
          s, [this](std::size_t unit) { pending_[unit].fetch_add(1, std::memory_order_relaxed); });
    }
  }

  // Thread-safe; each segment once.
  void finish(std::size_t segment) {
    forEachUnit(segment, [this](std::size_t unit) {
      if (pending_[unit].fetch_sub(1, std::memory_order_acq_rel) == 1) {
        constexpr std::size_t kPerUnit = hugepages::kPage / sizeof(T);
        array_.discard(unit * kPerUnit, (unit + 1) * kPerUnit);
      }
    });
  }

 private:
  // Mapped arrays start on a unit boundary (see pod_array.hpp); one on
  // malloc gives nothing back whatever the units.
  static std::size_t unitOf(std::uint64_t element) {
    return static_cast<std::size_t>(element * sizeof(T) / hugepages::kPage);
  }

  template <class Visit>
  void forEachUnit(std::size_t segment, Visit&& visit) const {
    const std::uint64_t begin = starts_[segment];
    const std::uint64_t end = starts_[segment + 1];
    if (begin == end) return;
    for (std::size_t unit = unitOf(begin); unit <= unitOf(end - 1); ++unit) visit(unit);
  }

  PodArray<T>& array_;
  std::span<const std::uint64_t> starts_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> pending_;
};

}  // namespace mstweight
