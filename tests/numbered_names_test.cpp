// Which names count as a prefix and a number, and what number: two names
// numbered alike must be the same name exactly when their numbers are equal,
// whatever bytes they hold.
#include "graph/names/numbered_names.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using mstweight::numberAfterPrefix;
using mstweight::NumberedIds;
using mstweight::prefixBeforeNumber;

struct NumberCase {
  std::string name;
  std::string prefix;
  std::size_t width;
  std::uint32_t limit;
  std::optional<std::uint32_t> number;  // none: not numbered
};

TEST(NumberAfterPrefix, Cases) {
  using namespace std::string_literals;
  const NumberCase cases[] = {
      {"v7", "v", 0, 100, 7},
      {"v0", "v", 0, 100, 0},
      {"v99", "v", 0, 100, 99},
      {"7", "", 0, 100, 7},
      {"v100", "v", 0, 100, std::nullopt},  // at the limit
      {"v07", "v", 0, 100, std::nullopt},   // a leading zero
      {"v00", "v", 0, 100, std::nullopt},
      {"v+7", "v", 0, 100, std::nullopt},
      {"v-7", "v", 0, 100, std::nullopt},
      {"v7x", "v", 0, 100, std::nullopt},
      {"v", "v", 0, 100, std::nullopt},  // no digits
      {"", "", 0, 100, std::nullopt},
      {"w7", "v", 0, 100, std::nullopt},
      {"V7", "v", 0, 100, std::nullopt},
      {"vv7", "v", 0, 100, std::nullopt},
      {"v4294967295", "v", 0, 0xFFFFFFFFU, std::nullopt},
      {"v4294967294", "v", 0, 0xFFFFFFFFU, 4294967294U},
      {"v9999999999", "v", 0, 0xFFFFFFFFU, std::nullopt},   // past 32 bits
      {"v12345678901", "v", 0, 0xFFFFFFFFU, std::nullopt},  // eleven digits
      {"v\xd9\xa3", "v", 0, 100, std::nullopt},             // a digit, but not ASCII
      {"v\xb7", "v", 0, 100, std::nullopt},                 // a byte past 127
      {"v007", "v", 3, 1000, 7},
      {"v000", "v", 3, 1000, 0},
      {"v700", "v", 3, 1000, 700},
      {"v07", "v", 3, 1000, std::nullopt},  // padded to another width
      {"v0007", "v", 3, 1000, std::nullopt},
      {"v7", "v", 3, 1000, std::nullopt},
      {"v999", "v", 3, 500, std::nullopt},
      {"a-long-prefix/123", "a-long-prefix/", 0, 1000, 123},
      {"a-long-prefiX/123", "a-long-prefix/", 0, 1000, std::nullopt},
      {"b-long-prefix/123", "a-long-prefix/", 0, 1000, std::nullopt},
      {"a\0b5"s, "a\0b"s, 0, 100, 5},
      {"a\0c5"s, "a\0b"s, 0, 100, std::nullopt},
  };
  for (const NumberCase& c : cases) {
    std::uint32_t number = 12345;
    const bool numbered = numberAfterPrefix(c.name, c.prefix, c.width, c.limit, number);
    EXPECT_EQ(numbered, c.number.has_value()) << c.name;
    if (numbered && c.number) {
      EXPECT_EQ(number, *c.number) << c.name;
    }
  }
}

TEST(PrefixBeforeNumber, DropsTheTrailingDigits) {
  EXPECT_EQ(prefixBeforeNumber("v17"), "v");
  EXPECT_EQ(prefixBeforeNumber("17"), "");
  EXPECT_EQ(prefixBeforeNumber("a1b2"), "a1b");
  EXPECT_EQ(prefixBeforeNumber("abc"), "abc");
  EXPECT_EQ(prefixBeforeNumber(""), "");
}

// The first name settles the prefix and the width for good; a first name
// that is not numbered numbers none.
TEST(NumberedIds, SettleOnTheFirstName) {
  struct Case {
    std::string first;
    std::string later;
    bool numbered;
  };
  const Case cases[] = {
      {"v7", "v123", true},     {"v7", "u123", false},  {"17", "123", true},
      {"17", "v123", false},    {"n007", "n123", true}, {"n007", "n12", false},
      {"n007", "n1234", false}, {"abc", "abc1", false}, {"v07", "v123", false},
  };
  for (const Case& c : cases) {
    NumberedIds ids(1000);
    ids.settle(c.first);
    ids.settle("u1");  // too late: settled already
    std::uint32_t number = 0;
    EXPECT_EQ(ids.numberOf(c.later, number), c.numbered) << c.first << " then " << c.later;
  }
  NumberedIds none;
  none.settle("v1");
  std::uint32_t number = 0;
  EXPECT_FALSE(none.numberOf("v1", number));
}

TEST(NumberedIds, AFirstClaimWinsAndLaterOnesSeeIt) {
  NumberedIds ids(100);
  ids.settle("v1");
  EXPECT_EQ(ids.held(42), 0U);
  bool took = false;
  EXPECT_EQ(ids.claim(42, 9, took), 9U);
  EXPECT_TRUE(took);
  EXPECT_EQ(ids.held(42), 10U);
  EXPECT_EQ(ids.claim(42, 11, took), 9U);
  EXPECT_FALSE(took);
  ids.give(43, 0);
  EXPECT_EQ(ids.held(43), 1U);
}

}  // namespace
