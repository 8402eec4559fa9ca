#pragma once

#include <cstdint>
#include <string_view>

namespace mstweight {

// The grammar of a weight, for every reader of one: an optional + or -, then
// the longest run of decimal digits, whose value must fit a 32-bit signed
// integer. Whatever follows the digits starts the next token.

// The largest magnitude of a weight, that of -2^31; a positive weight stays
// below it.
inline constexpr std::uint64_t kWeightMagnitudeLimit = std::uint64_t{1} << 31;

// The ten ASCII digits only, whether char is signed or not.
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The magnitude of the digits read so far, `digit` appended.
inline std::uint64_t appendDigit(std::uint64_t magnitude, char digit) {
  return magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
}

// Moves `p` past a sign, if it points at one; whether the weight is negative.
inline bool takeSign(const char*& p) {
  const bool negative = *p == '-';
  p += negative || *p == '+' ? 1 : 0;
  return negative;
}

// Whether digits of `magnitude` put the weight outside the range. A digit
// appended only makes a nonzero magnitude larger, so once outside, a weight
// stays outside whatever digits follow: a reader may stop at the digit that
// takes it there, and a magnitude read this way never exceeds ten times the
// limit plus nine.
inline bool outsideWeightRange(std::uint64_t magnitude, bool negative) {
  return magnitude > (negative ? kWeightMagnitudeLimit : kWeightMagnitudeLimit - 1);
}

// The weight of `magnitude`, in range, with its sign.
inline std::int32_t signedWeight(std::uint64_t magnitude, bool negative) {
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                  : static_cast<std::int32_t>(magnitude);
}

// Whether `token`, the start of a weight token whose bytes may still go on,
// ends the input whatever follows it: no digit after the sign, or digits
// already outside the range. Nothing, or a sign alone, may still be followed
// by a digit; digits in range may be followed by whitespace.
inline bool weightPrefixEndsInput(std::string_view token) {
  if (token.empty()) return false;
  const char* p = token.data();
  const char* const end = p + token.size();
  const bool negative = takeSign(p);
  if (p == end) return false;
  if (!isDigit(*p)) return true;
  for (std::uint64_t magnitude = 0; p != end && isDigit(*p); ++p) {
    magnitude = appendDigit(magnitude, *p);
    if (outsideWeightRange(magnitude, negative)) return true;
  }
  return false;
}

}  // namespace mstweight
