#pragma once

#include <cstdint>

namespace mstweight {

// An edge between components a and b, its weight as an ordered key
// (weight_order.hpp).
struct KeyedEdge {
  std::uint32_t key;
  std::uint32_t a;
  std::uint32_t b;
};

struct KeyedForest {
  std::int64_t weight = 0;  // of the minimum spanning forest, exact
  std::uint32_t trees = 0;  // how many trees it has, single components included
};

}  // namespace mstweight
