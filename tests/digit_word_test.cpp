#include "app/digit_word.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace mstweight {
namespace {

bool isDecimalDigit(int value) { return value >= '0' && value <= '9'; }

// Every byte value at every position of a word of digits: the run ends at
// exactly the first byte that is no digit, whatever follows it.
TEST(DigitWord, RunEndsAtTheFirstByteThatIsNoDigit) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < 8; ++at) {
      for (const char after : {'5', ' ', '\xff', '\0'}) {
        std::string bytes(8, after);
        bytes.replace(0, at, std::string(at, '7'));
        bytes[at] = static_cast<char>(value);
        const std::size_t expected =
            isDecimalDigit(value) ? (isDecimalDigit(after) ? 8 : at + 1) : at;
        ASSERT_EQ(digitRunLength(loadEightBytes(bytes.data())), expected)
            << "byte " << value << " at " << at << " then " << int{after};
      }
    }
  }
}

// The bytes load in order whatever the host's byte order: the first is lowest.
TEST(DigitWord, FirstByteIsTheLowest) {
  const char bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x88";
  EXPECT_EQ(loadEightBytes(bytes), std::uint64_t{0x8807060504030201});
}

// Runs of 1 to 8 random digits, followed by random bytes that must not count.
TEST(DigitWord, ValueOfTheLeadingDigits) {
  std::mt19937_64 random(8);
  const struct {
    const char* bytes;
    unsigned count;
    std::uint32_t value;
  } cases[] = {
      {"00000000", 8, 0},        {"99999999", 8, 99999999}, {"12345678", 8, 12345678},
      {"10000000", 8, 10000000}, {"00000001", 8, 1},        {"7 123456", 1, 7},
      {"0099xxxx", 4, 99},       {"1234567\n", 7, 1234567}, {"9\xff\xff\xff\xff\xff\xff\xff", 1, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leadingDigitsValue(loadEightBytes(c.bytes), c.count), c.value) << c.bytes;
  }
  for (int round = 0; round < 20000; ++round) {
    const unsigned count = 1 + static_cast<unsigned>(random() % 8);
    std::string bytes;
    for (unsigned i = 0; i < count; ++i) bytes += static_cast<char>('0' + random() % 10);
    while (bytes.size() < 8) bytes += static_cast<char>(random());
    const std::string digits = bytes.substr(0, count);
    ASSERT_EQ(leadingDigitsValue(loadEightBytes(bytes.data()), count), std::stoul(digits))
        << digits;
  }
}

TEST(DigitWord, PowersOfTen) {
  std::uint64_t power = 1;
  for (unsigned count = 0; count <= 8; ++count, power *= 10) EXPECT_EQ(powerOfTen(count), power);
}

}  // namespace
}  // namespace mstweight
