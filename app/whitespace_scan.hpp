#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mstweight {

// The whitespace of the classic locale: space, \t, \n, \v, \f, \r.
inline bool isSpace(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// Bytes that findSpace may read past the whitespace byte it stops at.
#if defined(__SSE2__)
inline constexpr std::size_t kFindSpaceOverread = 15;
#else
inline constexpr std::size_t kFindSpaceOverread = 0;
#endif

#if defined(__SSE2__)
// Bit i is set when p[i] is whitespace, for the 16 bytes at `p`: a byte is
// whitespace when it is ' ' or when byte - '\t' is at most 4 as an unsigned
// byte (\t \n \v \f \r).
inline unsigned whitespaceBits16(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
  const __m128i control =
      _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8('\r' - '\t')), fromTab);
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), control)));
}
#endif

// The first whitespace byte at or after `p`. There must be one, and
// kFindSpaceOverread readable bytes after it.
inline const char* findSpace(const char* p) {
#if defined(__SSE2__)
  while (true) {
    const unsigned mask = whitespaceBits16(p);
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#else
  while (!isSpace(*p)) ++p;
  return p;
#endif
}

}  // namespace mstweight
