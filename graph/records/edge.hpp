#pragma once

#include <cstdint>

namespace mstweight {

// One stored record: two vertex ids and the weight given for the pair.
struct Edge {
  std::uint32_t first;
  std::uint32_t second;
  std::int32_t weight;
};

}  // namespace mstweight
