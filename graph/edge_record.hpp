#pragma once

#include <cstdint>
#include <string_view>

namespace mstweight {

// One record of an edge list as read, before its names are interned.
struct EdgeRecord {
  std::string_view name1;
  std::string_view name2;
  std::int32_t weight;
};

}  // namespace mstweight
