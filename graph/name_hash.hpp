#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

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

__extension__ using UInt128 = unsigned __int128;

inline std::uint64_t foldedMultiply(std::uint64_t a, std::uint64_t b) {
  const UInt128 product = static_cast<UInt128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t load64(const char* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline std::uint32_t load32(const char* bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace detail

inline constexpr std::size_t kInlineNameLength = 8;

// The bytes of a name of 1 to 8 bytes as one little-endian word, zero padded.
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
  const auto byteAt = [p](std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
  };
  return byteAt(0) | (byteAt(n / 2) << (8 * (n / 2))) | (byteAt(n - 1) << (8 * (n - 1)));
}

inline std::uint64_t hashShortName(std::uint64_t packed, std::size_t length, NameHashSeed seed) {
  return detail::foldedMultiply(packed ^ seed.first,
                                (length * 0x9E3779B97F4A7C15ULL) ^ seed.second);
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
