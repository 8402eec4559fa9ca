#pragma once

#include <cstdint>

namespace mstweight {

// A pair as the pairs stage lists it under one of its ends: the other end
// and the pair's weight. The one-CPU adjacency lists each pair under both
// ends, the parallel buckets under its smaller one.
struct PairEntry {
  std::uint32_t neighbour;
  std::int32_t weight;
};

}  // namespace mstweight
