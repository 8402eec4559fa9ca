#pragma once

#include <cstdint>

namespace mstweight {

// Weights as unsigned keys in the same order: the sign bit flipped, so that
// -2147483648 becomes 0 and 2147483647 the largest key. Both forest kernels
// compare and pack keys instead of signed weights (Prim's bucket frontier
// spreads them over buckets, Borůvka packs one above a component id in one
// word).
constexpr std::uint32_t orderedKey(std::int32_t weight) {
  return static_cast<std::uint32_t>(weight) ^ 0x80000000U;
}

constexpr std::int32_t weightOfKey(std::uint32_t key) {
  return static_cast<std::int32_t>(key ^ 0x80000000U);
}

}  // namespace mstweight
