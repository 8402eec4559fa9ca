#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/whitespace_scan.hpp"

namespace mstweight {

inline constexpr std::size_t kMaskBlock = 64;

// Bit i is set when p[i] is whitespace, for the 64 bytes at `p`.
inline std::uint64_t whitespaceMask(const char* p) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i four = _mm_set1_epi8('\r' - '\t');
  std::uint64_t mask = 0;
  for (std::size_t part = 0; part < kMaskBlock / 16; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + part * 16));
    const __m128i fromTab = _mm_sub_epi8(bytes, tab);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, four), fromTab);
    const int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), control));
    mask |= static_cast<std::uint64_t>(static_cast<unsigned>(bits)) << (part * 16);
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
