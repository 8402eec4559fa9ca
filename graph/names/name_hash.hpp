#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "memory/little_endian.hpp"

namespace mstweight {

// Seeded hash for vertex names. Edge lists come from untrusted places, so the
// interning table takes a per-process random seed: without it nobody can build
// a set of names that piles into one probe run. The mixing step is a folded
// 64x64->128 multiply, fast on the short names that dominate edge lists.
struct NameHashSeed {
  std::uint64_t first;
  std::uint64_t second;
};

namespace detail {

// The 128-bit product of a and b, as two 64-bit halves.
struct WideProduct {
  std::uint64_t low;
  std::uint64_t high;
};

inline WideProduct multiplyWide(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ using UInt128 = unsigned __int128;
  const UInt128 product = static_cast<UInt128>(a) * b;
  return {static_cast<std::uint64_t>(product), static_cast<std::uint64_t>(product >> 64)};
#else
  // The same product from 32-bit halves.
  const std::uint64_t aLow = a & 0xFFFFFFFFU;
  const std::uint64_t aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xFFFFFFFFU;
  const std::uint64_t bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t middle1 = aHigh * bLow + (lowLow >> 32);
  const std::uint64_t middle2 = aLow * bHigh + (middle1 & 0xFFFFFFFFU);
  const std::uint64_t high = aHigh * bHigh + (middle1 >> 32) + (middle2 >> 32);
  const std::uint64_t low = (middle2 << 32) | (lowLow & 0xFFFFFFFFU);
  return {low, high};
#endif
}

inline std::uint64_t foldedMultiply(std::uint64_t a, std::uint64_t b) {
  const WideProduct product = multiplyWide(a, b);
  return product.low ^ product.high;
}

// The high half of a * b: for a hash and a table size, a slot below the size
// that grows with the hash (range reduction without a division).
inline std::uint64_t multiplyHigh(std::uint64_t a, std::uint64_t b) {
  return multiplyWide(a, b).high;
}

inline std::uint64_t load64(const char* bytes) { return loadLittleEndian<std::uint64_t>(bytes); }

inline std::uint32_t load32(const char* bytes) { return loadLittleEndian<std::uint32_t>(bytes); }

}  // namespace detail

inline constexpr std::size_t kInlineNameLength = 8;

// Names of 9 to 11 bytes (decimal ids past 10^8, say) are kept inline too: the
// first 8 bytes as a packed word and the rest as a tail of 1 to 3 bytes.
inline constexpr std::size_t kMediumNameLength = 11;

// The bytes of a name of 0 to 8 bytes as one little-endian word, zero padded.
// Overlapping fixed-size loads instead of a variable-length memcpy: this runs
// twice per record.
inline std::uint64_t packShortName(std::string_view name) {
  const char* p = name.data();
  const std::size_t n = name.size();
  if (n >= 4) {
    const std::uint64_t low = detail::load32(p);
    const std::uint64_t high = detail::load32(p + n - 4);
    return low | (high << (8 * (n - 4)));
  }
  if (n == 0) return 0;
  const auto byteAt = [p](std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
  };
  return byteAt(0) | (byteAt(n / 2) << (8 * (n / 2))) | (byteAt(n - 1) << (8 * (n - 1)));
}

inline std::uint64_t hashShortName(std::uint64_t packed, std::size_t length, NameHashSeed seed) {
  return detail::foldedMultiply(packed ^ seed.first,
                                (length * 0x9E3779B97F4A7C15ULL) ^ seed.second);
}

// Bytes 8 to the end of a name of 9 to 11 bytes, as a little-endian word.
inline std::uint32_t packMediumTail(std::string_view name) {
  const char* p = name.data() + kInlineNameLength;
  const std::size_t n = name.size() - kInlineNameLength;
  const auto byteAt = [p](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i]));
  };
  return byteAt(0) | (byteAt(n / 2) << (8 * (n / 2))) | (byteAt(n - 1) << (8 * (n - 1)));
}

inline std::uint64_t hashMediumName(std::uint64_t head, std::uint32_t tail, std::size_t length,
                                    NameHashSeed seed) {
  return detail::foldedMultiply(
      head ^ seed.first,
      (((std::uint64_t{tail} << 8) | length) * 0x9E3779B97F4A7C15ULL) ^ seed.second);
}

inline std::uint64_t hashLongName(std::string_view name, NameHashSeed seed) {
  const char* p = name.data();
  std::size_t left = name.size();
  std::uint64_t state = seed.first ^ (left * 0x9E3779B97F4A7C15ULL);
  while (left > 16) {
    state = detail::foldedMultiply(detail::load64(p) ^ seed.second, detail::load64(p + 8) ^ state);
    p += 16;
    left -= 16;
  }
  // The last 16 bytes (all of them for a 9 to 16 byte name) as two words,
  // which may overlap each other or bytes already mixed in.
  const char* end = name.data() + name.size();
  const std::uint64_t a = detail::load64(name.size() > 16 ? end - 16 : name.data());
  const std::uint64_t b = detail::load64(end - 8);
  return detail::foldedMultiply(detail::foldedMultiply(a ^ seed.second, b ^ state),
                                seed.first ^ name.size());
}

}  // namespace mstweight
