#pragma once

#include <atomic>
#include <cstdint>

#include "graph/forest/weight_order.hpp"

namespace mstweight {

// A component's lightest edge as one word: the weight's ordered key
// (weight_order.hpp) in the high half, the component at the other end in the
// low half. For any one component, ordering its words orders its edges by
// (weight, smaller component, larger component), one strict order over the
// round's edges up to parallel edges of equal weight between the same two
// components, which are interchangeable. So the chosen edges close no cycle
// but where two components choose each other, which `hookTarget` settles.
constexpr std::uint64_t kNoEdge = ~std::uint64_t{0};  // key of 2147483647, never an edge

constexpr std::uint64_t edgeWord(std::uint32_t key, std::uint32_t other) {
  return std::uint64_t{key} << 32 | other;
}

constexpr std::uint32_t keyOfWord(std::uint64_t word) {
  return static_cast<std::uint32_t>(word >> 32);
}

constexpr std::uint32_t otherOf(std::uint64_t word) { return static_cast<std::uint32_t>(word); }

constexpr std::int32_t weightOfWord(std::uint64_t word) { return weightOfKey(keyOfWord(word)); }

// Lowers `word` to `value` if that is smaller. Most offers lose: reading
// first keeps the line shared instead of taking it exclusive for a CAS.
inline void offerEdge(std::uint64_t& word, std::uint64_t value) {
  std::atomic_ref<std::uint64_t> ref(word);
  std::uint64_t current = ref.load(std::memory_order_relaxed);
  while (value < current && !ref.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
}

// Where component c links once every component has its lightest word in
// `words`: to the other end, or to itself where it has no edge or where two
// components chose each other (they chose one edge: the smaller stays root,
// the other takes the edge).
inline std::uint32_t hookTarget(const std::uint64_t* words, std::uint32_t c) {
  const std::uint64_t word = words[c];
  if (word == kNoEdge) return c;
  const std::uint32_t other = otherOf(word);
  return c < other && otherOf(words[other]) == c ? c : other;
}

// Follows the links from c to its root, halving the path as it goes. Other
// workers halve the same paths at once: every link written points at an
// ancestor, so any link read still leads to the root (but a link a worker set
// to the root may be set back to an ancestor below it by another).
inline std::uint32_t findRootHalving(std::uint32_t* links, std::uint32_t c) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  std::uint32_t x = c;
  std::uint32_t up = std::atomic_ref(links[x]).load(kRelaxed);
  while (up != x) {
    const std::uint32_t above = std::atomic_ref(links[up]).load(kRelaxed);
    if (above != up) std::atomic_ref(links[x]).store(above, kRelaxed);
    x = above;
    up = std::atomic_ref(links[x]).load(kRelaxed);
  }
  return x;
}

// A running sum of one worker's, a cache line each so that workers never
// share one.
struct alignas(64) WorkerTotal {
  std::int64_t value = 0;
};

}  // namespace mstweight
