#pragma once

#include <cstdint>

#include "graph/adjacency.hpp"

namespace mstweight {

// The total weight of a minimum spanning forest of `adjacency` over ids below
// `vertexCount`, grown by Prim's algorithm from each vertex not yet reached,
// in id order. Exact in 64 bits.
std::int64_t primTotal(const Adjacency& adjacency, std::uint32_t vertexCount);

}  // namespace mstweight
