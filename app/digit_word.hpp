#pragma once

#include <cstdint>

namespace mstweight {

// The eight bytes at `p`, p[0] in the lowest byte on any byte order.
inline std::uint64_t littleEndianWord(const char* p) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return word;
}

// The value of the `count` (1 to 8) decimal digits at `p`, eight bytes
// readable; false when one of them is not a digit. Pairs, then quads, then
// the halves combine in three multiplications, so the cost does not depend on
// the count and no branch depends on it. Against a loop over the digits the
// reader benchmark went from 1.29 to 1.36 GiB/s (weights 1..1000, with the
// half word below) and from 1.11 to 1.23 GiB/s (-10^6..10^6).
inline bool digitWordValue(const char* p, int count, std::uint64_t& value) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  const std::uint64_t keep = ~std::uint64_t{0} >> (8 * (8 - count));
  const std::uint64_t word = littleEndianWord(p) & keep;
  // A digit is 0x30 to 0x39: high nibble 3, and adding 6 keeps it so.
  const std::uint64_t threes = (kOnes * 0x30) & keep;
  if ((word & (kOnes * 0xF0)) != threes) return false;
  if (((word + ((kOnes * 0x06) & keep)) & (kOnes * 0xF0)) != threes) return false;
  std::uint64_t digits = (word & (kOnes * 0x0F)) << (8 * (8 - count));
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFF;
  value = (digits * 10000 + (digits >> 32)) & 0xFFFFFFFF;
  return true;
}

// The same for 1 to 4 digits, in two multiplications.
inline bool digitHalfWordValue(const char* p, int count, std::uint64_t& value) {
  constexpr std::uint32_t kOnes = 0x01010101;
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    word |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  const std::uint32_t keep = ~std::uint32_t{0} >> (8 * (4 - count));
  word &= keep;
  const std::uint32_t threes = (kOnes * 0x30) & keep;
  if ((word & (kOnes * 0xF0)) != threes) return false;
  if (((word + ((kOnes * 0x06) & keep)) & (kOnes * 0xF0)) != threes) return false;
  std::uint32_t digits = (word & (kOnes * 0x0F)) << (8 * (4 - count));
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF;
  value = (digits * 100 + (digits >> 16)) & 0xFFFF;
  return true;
}

}  // namespace mstweight
