#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "graph/pairs/pair_entry.hpp"
#include "graph/records/edge.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// Reduces one vertex's entries, in record order, to the last entry of each
// neighbour, in the same order, and drops those of the no-edge weight (which
// still hide the earlier entries of their pair).
//
// A short list is checked against what it has kept by a scan, which stays in
// the cache line or two the list takes; a long one (a hub) through a hash set
// of its own size, or a bit per possible neighbour where that is smaller.
// Measured at 10M vertices and 50M records: 10 ns a record against 31 for a
// "seen from" mark per vertex, whose random reads and writes miss the
// cache. A bit a vertex is 32 times smaller than such a mark: for a star's
// hub of 10M leaves it takes 1.25 MB where the hash set took 134.
class KeepLast {
 public:
  // Lists up to this long are scanned.
  static constexpr std::uint64_t kShortList = 32;

  // Packs the reduced entries[begin, end) at entries[write..] (write <= begin)
  // and returns the end of what was packed.
  std::uint64_t pack(PairEntry* entries, std::uint64_t begin, std::uint64_t end,
                     std::uint64_t write) {
    // Walk backwards, so that the last entry of a pair is met first; what is
    // kept gathers at the list's end, below the read position.
    std::uint64_t kept = end;
    if (end - begin <= kShortList) {
      for (std::uint64_t i = end; i-- > begin;) {
        const PairEntry entry = entries[i];
        bool repeated = false;
        for (std::uint64_t k = kept; k < end; ++k)
          repeated |= entries[k].neighbour == entry.neighbour;
        if (!repeated) entries[--kept] = entry;
      }
    } else {
      kept = keepLastOfLong(entries, begin, end);
    }
    for (std::uint64_t k = kept; k < end; ++k) {
      if (entries[k].weight != kNoEdgeWeight) entries[write++] = entries[k];
    }
    return write;
  }

 private:
  std::uint64_t keepLastOfLong(PairEntry* entries, std::uint64_t begin, std::uint64_t end) {
    std::uint64_t slots = 1;
    while (slots < 2 * (end - begin)) slots *= 2;
    std::uint32_t largest = 0;
    for (std::uint64_t i = begin; i < end; ++i) largest = std::max(largest, entries[i].neighbour);
    const std::uint64_t words = std::uint64_t{largest} / 64 + 1;
    if (words * sizeof(std::uint64_t) < slots * sizeof(std::uint32_t)) {
      return keepLastByBits(entries, begin, end, words);
    }
    // Slot values are neighbour + 1 (ids stay below 2^32 - 1); 0 is empty.
    seen_.assign(slots, 0);
    const std::uint64_t mask = slots - 1;
    std::uint64_t kept = end;
    for (std::uint64_t i = end; i-- > begin;) {
      const PairEntry entry = entries[i];
      const std::uint32_t key = entry.neighbour + 1;
      std::uint64_t slot = (std::uint64_t{key} * 0x9E3779B97F4A7C15ULL) >> 32 & mask;
      while (seen_[slot] != 0 && seen_[slot] != key) slot = (slot + 1) & mask;
      if (seen_[slot] == key) continue;
      seen_[slot] = key;
      entries[--kept] = entry;
    }
    return kept;
  }

  std::uint64_t keepLastByBits(PairEntry* entries, std::uint64_t begin, std::uint64_t end,
                               std::uint64_t words) {
    seenBits_.assign(words, 0);
    std::uint64_t kept = end;
    for (std::uint64_t i = end; i-- > begin;) {
      const PairEntry entry = entries[i];
      std::uint64_t& word = seenBits_[entry.neighbour / 64];
      const std::uint64_t bit = std::uint64_t{1} << (entry.neighbour % 64);
      if ((word & bit) != 0) continue;
      word |= bit;
      entries[--kept] = entry;
    }
    // Not kept from one hub to the next: a bit a vertex may be large.
    seenBits_ = PodArray<std::uint64_t>();
    return kept;
  }

  PodArray<std::uint32_t> seen_;
  PodArray<std::uint64_t> seenBits_;
};

}  // namespace mstweight
