#pragma once

#include <cstdint>
#include <limits>

namespace mstweight {

// One stored record: two vertex ids and the weight given for the pair.
struct Edge {
  std::uint32_t first;
  std::uint32_t second;
  std::int32_t weight;
};

// A pair whose last record has this weight has no edge: it never joins a
// tree, and every stage may drop it once no earlier record of the pair is
// left for it to hide.
inline constexpr std::int32_t kNoEdgeWeight = std::numeric_limits<std::int32_t>::max();

}  // namespace mstweight
