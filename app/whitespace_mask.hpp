#pragma once

#include <cstddef>
#include <cstdint>

#include "app/whitespace_scan.hpp"

namespace mstweight {

inline constexpr std::size_t kMaskBlock = 64;

// Bit i is set when p[i] is whitespace, for the 64 bytes at `p`.
inline std::uint64_t whitespaceMask(const char* p) {
#if defined(__SSE2__)
  std::uint64_t mask = 0;
  for (std::size_t part = 0; part < kMaskBlock / 16; ++part) {
    mask |= std::uint64_t{whitespaceBits16(p + part * 16)} << (part * 16);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kMaskBlock; ++i) {
    mask |= static_cast<std::uint64_t>(isSpace(p[i]) ? 1 : 0) << i;
  }
  return mask;
#endif
}

}  // namespace mstweight
