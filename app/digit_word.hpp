#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mstweight {

// Decimal digits eight bytes at a time. A word holds the bytes at p[0..7] with
// p[0] in its lowest byte, whatever the host's byte order, so the first digit
// of a run is always the lowest byte.

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101;

inline std::uint64_t loadEightBytes(const char* p) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
  } else {
    for (std::size_t i = 0; i < sizeof word; ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
  }
  return word;
}

// How many bytes from the lowest are decimal digits, up to the first that is
// not one: 0 to 8.
inline unsigned digitRunLength(std::uint64_t word) {
  // XOR with '0' maps exactly the digits to 0..9. A byte is then no digit when
  // its top bit is set or when adding 0x76 to its low seven bits sets it
  // (it was 10 or more); the low seven bits plus 0x76 never carry out.
  const std::uint64_t offset = word ^ (kEveryByte * '0');
  const std::uint64_t notDigit =
      (((offset & (kEveryByte * 0x7F)) + kEveryByte * 0x76) | offset) & (kEveryByte * 0x80);
  return static_cast<unsigned>(std::countr_zero(notDigit)) / 8;
}

// The value of the first `count` (1 to 8) digits of a word whose first
// `count` bytes are digits; the bytes after them are ignored.
inline std::uint32_t leadingDigitsValue(std::uint64_t word, unsigned count) {
  // Shifting the digits to the top leaves zero bytes below them, read as
  // leading zeros of an eight-digit number. Then pairs of digits, pairs of
  // pairs, and the two halves are merged, each step one multiply.
  std::uint64_t v = (word << (64 - 8 * count)) & (kEveryByte * 0x0F);
  v = (v * (1 + (10 << 8))) >> 8;
  v = ((v & 0x00FF00FF00FF00FF) * (1 + (100 << 16))) >> 16;
  v = ((v & 0x0000FFFF0000FFFF) * (1 + (std::uint64_t{10000} << 32))) >> 32;
  return static_cast<std::uint32_t>(v);
}

// 10^count for a digit run of `count` (0 to 8) digits.
inline std::uint64_t powerOfTen(unsigned count) {
  static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                              100000, 1000000, 10000000, 100000000};
  return kPowers[count];
}

}  // namespace mstweight
