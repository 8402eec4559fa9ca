#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace mstweight {

// Which 2 MiB units of a mapping have been unmapped ahead of the rest (see
// PodArray::discard), so that freeing the mapping unmaps only what is left
// of it: by then another mapping may have taken a hole's place.
class UnitHoles {
 public:
  // `units` units, none of them a hole.
  void reset(std::size_t units) {
    words_ = (units + 63) / 64;
    bits_ = std::make_unique<std::atomic<std::uint64_t>[]>(words_);
  }
  void clear() {
    bits_.reset();
    words_ = 0;
  }

  // Marks units [first, last); safe from several threads at once.
  void mark(std::size_t first, std::size_t last) {
    for (std::size_t unit = first; unit < last; ++unit) {
      bits_[unit / 64].fetch_or(std::uint64_t{1} << (unit % 64), std::memory_order_relaxed);
    }
  }

  [[nodiscard]] bool tracking() const { return words_ != 0; }

  // Calls unmap(firstUnit, unitCount) for each run of units below `units`
  // that is not a hole.
  template <class Unmap>
  void forEachMappedRun(std::size_t units, Unmap&& unmap) const {
    std::size_t unit = 0;
    while (unit < units) {
      while (unit < units && isHole(unit)) ++unit;
      const std::size_t first = unit;
      while (unit < units && !isHole(unit)) ++unit;
      if (unit > first) unmap(first, unit - first);
    }
  }

 private:
  [[nodiscard]] bool isHole(std::size_t unit) const {
    return (bits_[unit / 64].load(std::memory_order_relaxed) >> (unit % 64) & 1U) != 0;
  }

  std::unique_ptr<std::atomic<std::uint64_t>[]> bits_;
  std::size_t words_ = 0;
};

}  // namespace mstweight
