#include "graph/names/name_count_estimate.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace mstweight {
namespace {

// Draws names evenly from populations of several sizes, stops partway, and
// checks the estimate made there against the distinct names really drawn by
// the end. The share of new names is taken over the last 32k draws, as the
// name table's sizing takes it.
TEST(NameCountEstimate, MatchesEvenDrawsFromAFixedPopulation) {
  constexpr std::uint64_t kWindow = 1 << 15;
  std::mt19937_64 random(7);
  const struct {
    std::uint64_t population;
    std::uint64_t drawsBefore;
    std::uint64_t drawsAfter;
  } cases[] = {
      {1'000'000, 300'000, 5'000'000},  // few repeats yet, many to come
      {200'000, 400'000, 1'600'000},    // most names seen already
      {2'000'000, 100'000, 200'000},    // far from all names by the end
  };
  for (const auto& c : cases) {
    std::vector<bool> drawn(c.population);
    std::uint64_t seen = 0;
    std::uint64_t newInWindow = 0;
    const auto draw = [&] {
      const std::uint64_t name = random() % c.population;
      const bool isNew = !drawn[name];
      drawn[name] = true;
      seen += isNew ? 1 : 0;
      return isNew;
    };
    for (std::uint64_t i = 0; i < c.drawsBefore; ++i) {
      const bool isNew = draw();
      if (i + kWindow >= c.drawsBefore) newInWindow += isNew ? 1 : 0;
    }
    const double estimate =
        expectedDistinctNames(static_cast<double>(seen), static_cast<double>(newInWindow) / kWindow,
                              static_cast<double>(c.drawsAfter));
    for (std::uint64_t i = 0; i < c.drawsAfter; ++i) draw();
    SCOPED_TRACE(c.population);
    EXPECT_NEAR(estimate / static_cast<double>(seen), 1.0, 0.05);
  }
}

TEST(NameCountEstimate, BoundedByWhatIsSeenAndWhatIsLeft) {
  // No new name lately: no more to come.
  EXPECT_EQ(expectedDistinctNames(1000, 0.0, 1e9), 1000);
  // Every name new: each later lookup may be one more, and never more.
  EXPECT_EQ(expectedDistinctNames(1000, 1.0, 500), 1500);
  EXPECT_LE(expectedDistinctNames(1000, 0.999999, 500), 1500);
  EXPECT_GT(expectedDistinctNames(1000, 0.999999, 500), 1499);
  // Nothing left to read.
  EXPECT_EQ(expectedDistinctNames(1000, 0.5, 0), 1000);
}

// The sizing's two predictions, at the checks of three kinds of file: 200M
// records that list a spanning tree of 40M names first (a share of 1/2 until
// the tree ends), 50M R-MAT records, whose share falls as their heavy names
// repeat, and 10M records that repeat pairs of few names (the figures of a
// real run of each).
TEST(NameSizing, ScalesAtTheFirstCheckThenFollowsEvenDraws) {
  constexpr std::uint64_t kMax = 0xFFFFFFFF;
  constexpr std::uint64_t kTreeFirst = 200'000'000;
  // First check: the names scaled, up to 3/8 slot a record (2^26 slots).
  EXPECT_EQ(namesToMakeRoomFor({262'144, 262'144, kTreeFirst, 0.5, true, kMax}),
            std::uint64_t{1} << 25);
  // Later checks follow even draws alone, which a share of 1/2 reads as
  // twice the names seen, however many records are left.
  const double twice = expectedDistinctNames(1 << 20, 0.5, 2.0 * (kTreeFirst - (1 << 20)));
  EXPECT_EQ(namesToMakeRoomFor({1 << 20, 1 << 20, kTreeFirst, 0.5, false, kMax}),
            static_cast<std::uint64_t>(twice));
  EXPECT_NEAR(twice, 2 << 20, 1);
  // A share fallen to 0.19: fewer names to come than even a doubling.
  const double evenDraws = expectedDistinctNames(1'048'710, 0.189, 2.0 * (50'088'891 - 1'699'450));
  EXPECT_EQ(namesToMakeRoomFor({1'048'710, 1'699'450, 50'088'891, 0.189, false, kMax}),
            static_cast<std::uint64_t>(evenDraws));
  EXPECT_LT(evenDraws, 1.5e6);
  // Names so fast that even draws predict more than a table may hold.
  EXPECT_EQ(namesToMakeRoomFor({1 << 20, 1 << 20, kTreeFirst, 0.9999, false, 5'000'000}),
            5'000'000U);
  // Before 2^18 names the share is not trusted: the first 16k names of a
  // file of 10M records came at a share of 0.99, and 400k names followed.
  constexpr std::uint64_t kRepeats = 10'337'603;
  EXPECT_EQ(namesToMakeRoomFor({16'406, 8'384, kRepeats, 0.99, true, kMax}),
            std::uint64_t{1} << 20);
  EXPECT_EQ(namesToMakeRoomFor({65'710, 36'096, kRepeats, 0.89, false, kMax}), 0U);
}

}  // namespace
}  // namespace mstweight
