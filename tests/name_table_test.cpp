#include "graph/name_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mstweight {
namespace {

using namespace std::string_literals;

TEST(NameTable, IdsFollowFirstAppearance) {
  NameTable table;
  EXPECT_EQ(table.intern("B"), 0U);
  EXPECT_EQ(table.intern("A"), 1U);
  EXPECT_EQ(table.intern("B"), 0U);
  EXPECT_EQ(table.intern("a-name-longer-than-a-slot"), 2U);
  EXPECT_EQ(table.intern("a-name-longer-than-a-slot"), 2U);
  EXPECT_EQ(table.size(), 3U);
}

// Names that agree in their packed bytes or their first bytes must still be
// told apart: trailing NULs, every length around the inline limit, prefixes.
TEST(NameTable, DistinguishesNearlyEqualNames) {
  const std::vector<std::string> names = {"a",
                                          "a\0"s,
                                          "a\0\0"s,
                                          "\0"s,
                                          "\0\0"s,
                                          "\0\0\0\0\0\0\0\0"s,
                                          "\0\0\0\0\0\0\0\0\0"s,
                                          "A",
                                          "abcdefg",
                                          "abcdefgh",
                                          "abcdefghi",
                                          "abcdefghij",
                                          "abcdefghijklmnop",
                                          "abcdefghijklmnopq",
                                          "bbcdefghijklmnopq",
                                          "abcdefghijklmnopr",
                                          "\xff",
                                          "\xff\xff",
                                          "\x80\x80\x80\x80\x80\x80\x80\x80\x80"};
  NameTable table;
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.intern(names[i]), i) << ::testing::PrintToString(names[i]);
  }
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.intern(names[i]), i) << ::testing::PrintToString(names[i]);
  }
}

// Growth rehashes every stored name; ids must survive it, for short and long.
TEST(NameTable, IdsSurviveGrowth) {
  NameTable table;
  const auto nameOf = [](int i) {
    return i % 2 == 0 ? std::to_string(i) : "long-name-number-" + std::to_string(i);
  };
  for (int i = 0; i < 200000; ++i)
    ASSERT_EQ(table.intern(nameOf(i)), static_cast<std::uint32_t>(i));
  for (int i = 0; i < 200000; ++i)
    ASSERT_EQ(table.intern(nameOf(i)), static_cast<std::uint32_t>(i));
}

}  // namespace
}  // namespace mstweight

namespace mstweight {
namespace {

// Names crafted to share a home slot under one seed spread out under
// another: knowing the hash function is not enough to attack the table.
TEST(NameTable, CraftedCollisionsDependOnTheSeed) {
  constexpr NameHashSeed kKnown{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
  constexpr NameHashSeed kOther{0x1111111111111111ULL, 0x2222222222222222ULL};
  // 1500 names whose hashes under kKnown agree in their top 12 bits, the
  // bits that pick the home slot in the table of 4096 slots they end up in.
  std::vector<std::string> crafted;
  for (std::uint64_t candidate = 0; crafted.size() < 1500; ++candidate) {
    const std::string name = "n" + std::to_string(candidate);
    const std::uint64_t hash = hashShortName(packShortName(name), name.size(), kKnown);
    if (hash >> 52 == 0) crafted.push_back(name);
  }
  NameTable attacked(kKnown);
  NameTable seededElsewhere(kOther);
  for (const std::string& name : crafted) {
    attacked.intern(name);
    seededElsewhere.intern(name);
  }
  EXPECT_GE(attacked.longestProbeRun(), crafted.size());
  EXPECT_LT(seededElsewhere.longestProbeRun(), 64U);
}

TEST(NameTable, RunsAreSeededUnpredictably) {
  const NameHashSeed first = NameTable::randomSeed();
  const NameHashSeed second = NameTable::randomSeed();
  EXPECT_FALSE(first.first == second.first && first.second == second.second);
}

}  // namespace
}  // namespace mstweight
