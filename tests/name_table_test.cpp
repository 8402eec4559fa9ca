#include "graph/names/name_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mstweight {
namespace {

using namespace std::string_literals;

// Fixed, so that a failure replays.
constexpr NameHashSeed kSeed{0x0123456789abcdefULL, 0xfedcba9876543210ULL};

TEST(NameTable, IdsFollowFirstAppearance) {
  NameTable table(kSeed);
  EXPECT_EQ(table.intern("B"), 0U);
  EXPECT_EQ(table.intern("A"), 1U);
  EXPECT_EQ(table.intern("B"), 0U);
  EXPECT_EQ(table.intern("a-name-longer-than-a-slot"), 2U);
  EXPECT_EQ(table.intern("a-name-longer-than-a-slot"), 2U);
  EXPECT_EQ(table.size(), 3U);
}

// Names that agree in their packed bytes or their first bytes must still be
// told apart: trailing NULs, every length around the inline limits, prefixes,
// names of 9 to 11 bytes that differ only past their eighth byte.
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
                                          "abcdefghj",
                                          "bbcdefghi",
                                          "abcdefghik",
                                          "abcdefghijk",
                                          "abcdefghijl",
                                          "abcdefghjjk",
                                          "abcdefghijkl",
                                          "abcdefgh\0"s,
                                          "abcdefgh\0\0"s,
                                          "abcdefgh\0\0\0"s,
                                          "abcdefgh\0\0\0\0"s,
                                          "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff",
                                          "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe",
                                          "abcdefghijklmnop",
                                          "abcdefghijklmnopq",
                                          "bbcdefghijklmnopq",
                                          "abcdefghijklmnopr",
                                          "\xff",
                                          "\xff\xff",
                                          "\x80\x80\x80\x80\x80\x80\x80\x80\x80",
                                          "a\377cde",
                                          "b\377cde",
                                          "\377bcd",
                                          "\377bce",
                                          "abcdefgz",
                                          "zbcdefgh",
                                          ""};
  NameTable table(kSeed);
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.intern(names[i]), i) << ::testing::PrintToString(names[i]);
  }
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.intern(names[i]), i) << ::testing::PrintToString(names[i]);
  }
}

// Growth moves every stored name; ids must survive it, for every kind of name.
// Small tables place names by their tag alone; past kTagPlacedLog2Slots the
// table reads each name again to hash it. A low limit takes the table across
// it after a few thousand names.
TEST(NameTable, IdsSurviveGrowth) {
  for (const unsigned tagPlacedLog2Slots : {NameTable::kTagPlacedLog2Slots, 11U, 10U}) {
    NameTable table(kSeed, tagPlacedLog2Slots);
    // Short, medium (9 and 11 bytes) and long names.
    const auto nameOf = [](int i) {
      switch (i % 4) {
        case 0:
          return std::to_string(i);
        case 1:
          return std::to_string(100000000 + i);
        case 2:
          return "m-" + std::to_string(100000000 + i);
        default:
          return "long-name-number-" + std::to_string(i);
      }
    };
    for (int i = 0; i < 200000; ++i) {
      ASSERT_EQ(table.intern(nameOf(i)), static_cast<std::uint32_t>(i)) << tagPlacedLog2Slots;
    }
    for (int i = 0; i < 200000; ++i) {
      ASSERT_EQ(table.intern(nameOf(i)), static_cast<std::uint32_t>(i)) << tagPlacedLog2Slots;
    }
    EXPECT_EQ(table.size(), 200000U);
    // A name moved to the wrong slot by the growth would, as a rule, sit
    // where its lookup never reaches, so a new name must get a new id.
    EXPECT_EQ(table.intern("never-interned-before"), 200000U);
  }
}

// Growth moves names from the top of the table down; runs that wrap past the
// last slot, and runs at slot 0 displaced further than their home is from
// it, are the names it has to set aside. Names crafted to pile up at both
// ends (under the test seed), short, medium and long, mixed with ordinary ones,
// keep their ids through every doubling, both ways of placing names.
TEST(NameTable, IdsSurviveGrowthWithRunsAtBothEnds) {
  const auto crafted = [](std::uint64_t topBits, const std::string& prefix, std::size_t count) {
    std::vector<std::string> names;
    for (std::uint64_t candidate = 0; names.size() < count; ++candidate) {
      const std::string name = prefix + std::to_string(candidate);
      if (keyFor(name, kSeed).hash >> 54 == topBits) names.push_back(name);
    }
    return names;
  };
  const std::vector<std::string> groups[] = {crafted(0x3FF, "t", 300),
                                             crafted(0, "b", 300),
                                             crafted(0x3FF, "medium", 100),
                                             crafted(0, "medium", 100),
                                             crafted(0x3FF, "a-long-name-at-the-top-", 100),
                                             crafted(0, "a-long-name-at-the-bottom-", 100)};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 300; ++i) {
    for (const std::vector<std::string>& group : groups) {
      if (i < group.size()) names.push_back(group[i]);
    }
    for (int k = 0; k < 20; ++k) names.push_back("o" + std::to_string(20 * i + k));
  }
  for (const unsigned tagPlacedLog2Slots : {NameTable::kTagPlacedLog2Slots, 10U}) {
    NameTable table(kSeed, tagPlacedLog2Slots);
    for (std::uint32_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(table.intern(names[i]), i) << names[i] << " " << tagPlacedLog2Slots;
    }
    for (std::uint32_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(table.intern(names[i]), i) << names[i] << " " << tagPlacedLog2Slots;
    }
    EXPECT_EQ(table.size(), names.size());
    EXPECT_EQ(table.intern("never-interned-before"), names.size());
  }
}

// A table made room for ahead keeps the ids it has, takes as many names as it
// was sized for, and grows from there as any other; a reserve below what it
// holds changes nothing. Both ways of placing names.
TEST(NameTable, IdsSurviveReserveAndGrowthAfterIt) {
  const auto nameOf = [](int i) {
    return i % 3 == 0 ? "long-name-number-" + std::to_string(i) : std::to_string(i);
  };
  const struct {
    int before;        // names interned before the reserve
    std::size_t room;  // what is reserved
    int after;         // names interned in all
  } cases[] = {
      {0, 0, 100}, {0, 5000, 5000}, {100, 5000, 20000}, {3000, 10, 6000}, {700, 700, 701},
  };
  for (const unsigned tagPlacedLog2Slots : {NameTable::kTagPlacedLog2Slots, 10U}) {
    for (const auto& c : cases) {
      NameTable table(kSeed, tagPlacedLog2Slots);
      for (int i = 0; i < c.before; ++i) table.intern(nameOf(i));
      table.reserve(c.room);
      for (int i = 0; i < c.after; ++i) {
        ASSERT_EQ(table.intern(nameOf(i)), static_cast<std::uint32_t>(i))
            << c.before << " " << c.room << " " << tagPlacedLog2Slots;
      }
      EXPECT_EQ(table.size(), static_cast<std::uint32_t>(c.after));
      EXPECT_EQ(table.intern("never-interned-before"), static_cast<std::uint32_t>(c.after));
    }
  }
}

// The empty name is a name like any other (the reader never makes one, the
// API may): distinct from the NUL byte and from every other short name.
TEST(NameTable, EmptyName) {
  for (const unsigned tagPlacedLog2Slots : {NameTable::kTagPlacedLog2Slots, 10U}) {
    NameTable table(kSeed, tagPlacedLog2Slots);
    EXPECT_EQ(table.intern(""), 0U);
    EXPECT_EQ(table.intern("\0"s), 1U);
    EXPECT_EQ(table.intern(std::string_view()), 0U);
    EXPECT_EQ(table.intern("A"), 2U);
    EXPECT_EQ(table.intern(""), 0U);
    EXPECT_EQ(table.size(), 3U);
    // And after growth, both ways of placing names.
    for (int i = 0; i < 5000; ++i) table.intern(std::to_string(i));
    EXPECT_EQ(table.intern(""), 0U);
    EXPECT_EQ(table.intern("\0"s), 1U);
    EXPECT_EQ(table.size(), 5003U);
  }
}

// Names are packed as little-endian words and hashed from bytes, whatever
// the host's byte order: the same seed gives the same table everywhere.
TEST(NameHash, ValuesDoNotDependOnTheHost) {
  const struct {
    std::string name;
    std::uint64_t packed;
  } packedCases[] = {
      {"a", 0x61},
      {"\xff", 0xff},
      {"ab", 0x6261},
      {"abc", 0x636261},
      {"abcd", 0x64636261},
      {"a\377cde", 0x656463ff61},
      {"abcdef", 0x666564636261},
      {"abcdefg", 0x67666564636261},
      {"abcdefgh", 0x6867666564636261},
      {"\x80\0\0\0\0\0\0\xfe"s, 0xfe00000000000080},
  };
  for (const auto& c : packedCases) {
    EXPECT_EQ(packShortName(c.name), c.packed) << ::testing::PrintToString(c.name);
  }
  const struct {
    std::string name;
    std::uint32_t tail;
  } tailCases[] = {
      {"abcdefghi", 0x69},
      {"abcdefghij", 0x6a69},
      {"abcdefghijk", 0x6b6a69},
      {"abcdefgh\xff\0\x80"s, 0x8000ff},
  };
  for (const auto& c : tailCases) {
    EXPECT_EQ(packMediumTail(c.name), c.tail) << ::testing::PrintToString(c.name);
  }
  const struct {
    std::string name;
    std::uint64_t hash;
  } hashCases[] = {
      {"a", 0x188ffae790bfba2b},
      {"a\377cde", 0x24a775eb298ec654},
      {"abcdefgh", 0x74c83739b42c353b},
      {"abcdefghi", 0x771e78e648f1939d},
      {"abcdefghijk", 0x2480ab805d019672},
      {"abcdefgh\xff\0\x80"s, 0x3e957ed4ee403637},
      {"abcdefghijklmnop", 0x2f89200e1b1d85b3},
      {"abcdefghijklmnopq", 0xa390ed6ef47127bb},
      {"a-vertex-name-of-forty-bytes-0123456789", 0xed88cb211da534f0},
  };
  for (const auto& c : hashCases) {
    EXPECT_EQ(keyFor(c.name, kSeed).hash, c.hash) << ::testing::PrintToString(c.name);
  }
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
