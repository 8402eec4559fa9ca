/*
 * Checks a queue that hands out (key, vertex) entries by least key, where a key is an unsigned
 * number that sorts the way its signed weight does. The main test feeds the same random pushes and
 * pops to the frontier and to a multiset that serves as the model, for ranges and bucket counts
 * meant to strain it. The other tests cover late small keys, ties, the bound on an empty frontier,
 * peeking and compaction. Vertices within a test are distinct, so an entry can be told from others
 * with the same key.
 */
#include "graph/forest/bucket_frontier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "graph/forest/weight_order.hpp"

namespace mstweight {
namespace {

using Entry = BucketFrontier::Entry;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

std::uint32_t keyOf(std::int32_t weight) { return orderedKey(weight); }

// Comparing neighbours is enough, since the list ascends and order is transitive. The step from -1
// to 0 is the telling one: a plain cast to unsigned would put -1 above every other weight.
TEST(BucketFrontier, OrderedKeyKeepsTheOrderOfWeights) {
  const std::vector<std::int32_t> weights = {kMin, kMin + 1, -1000, -1, 0, 1, 1000, kMax - 1, kMax};
  for (std::size_t i = 0; i + 1 < weights.size(); ++i) {
    EXPECT_LT(keyOf(weights[i]), keyOf(weights[i + 1])) << weights[i];
  }
  for (const std::int32_t weight : weights) {
    EXPECT_EQ(weightOfKey(keyOf(weight)), weight);
  }
}

// The frontier against a multiset: pushes and pops at random, every pop must
// give a least key of what is queued, and lowerBound must not exceed it.
struct FrontierShape {
  const char* label;
  std::int32_t low;  // the expected range the frontier is built for
  std::int32_t high;
  std::uint32_t bucketBits;
  std::int32_t drawLow;  // the range keys are actually drawn from
  std::int32_t drawHigh;
};

// The seed fixes the whole sequence of pushes and pops, so a failing step number can be reached
// again.
void checkAgainstMultiset(const FrontierShape& shape, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  BucketFrontier frontier(keyOf(shape.low), keyOf(shape.high), shape.bucketBits);
  std::multiset<std::pair<std::uint32_t, std::uint32_t>> reference;
  std::uniform_int_distribution<std::int32_t> draw(shape.drawLow, shape.drawHigh);
  std::uint32_t nextVertex = 0;
  for (int step = 0; step < 20000; ++step) {
    // Three steps in five push, so about 4000 entries remain after 20000 steps for the final
    // drain. An empty model forces a push, as there would be nothing to pop.
    const bool push = reference.empty() || random() % 5 < 3;
    if (push) {
      // Often a key near the last one taken, as in Prim, sometimes anywhere.
      std::int32_t weight = draw(random);
      if (random() % 2 == 0 && !reference.empty()) {
        // The sum is taken in 64 bits because the least queued weight may be kMin or kMax, and 3
        // either way would overflow 32 bits before the clamp.
        const auto near = static_cast<std::int64_t>(weightOfKey(reference.begin()->first)) +
                          static_cast<std::int64_t>(random() % 7) - 3;
        weight = static_cast<std::int32_t>(std::clamp<std::int64_t>(near, kMin, kMax));
      }
      const Entry entry{keyOf(weight), nextVertex++};
      frontier.push(entry);
      reference.emplace(entry.key, entry.vertex);
    } else {
      // The bound may lie below the least key but not above it, and it is read before the pop
      // changes the queue.
      ASSERT_LE(frontier.lowerBound(), reference.begin()->first) << shape.label;
      const Entry entry = frontier.pop();
      ASSERT_EQ(entry.key, reference.begin()->first) << shape.label << " step " << step;
      // Among equal keys the frontier may choose any vertex, so only the key is compared with the
      // model's first entry. Erasing the exact pair then proves that it was queued and had not
      // come out before.
      ASSERT_EQ(reference.erase({entry.key, entry.vertex}), 1U) << shape.label;
    }
    ASSERT_EQ(frontier.size(), reference.size());
  }
  while (!reference.empty()) {
    const Entry entry = frontier.pop();
    ASSERT_EQ(entry.key, reference.begin()->first) << shape.label;
    ASSERT_EQ(reference.erase({entry.key, entry.vertex}), 1U) << shape.label;
  }
  EXPECT_TRUE(frontier.empty()) << shape.label;
}

TEST(BucketFrontier, PopsInKeyOrderForEveryShape) {
  // Each row gives the expected range, the bucket bits and then the drawn range. The third is
  // built for 100 to 200 but draws from -50 to 400, so keys miss the range at both ends.
  const std::vector<FrontierShape> shapes = {
      {"one key per bucket", 1, 1000, 10, 1, 1000},
      {"few keys, many ties", 0, 3, 4, 0, 3},
      {"keys below and above the expected range", 100, 200, 8, -50, 400},
      {"the extremes", kMin, kMax, 6, kMin, kMax},
      {"INT32_MIN and 2147483646 only", 0, 10, 5, kMin, kMin + 2},
      {"the top of the range", kMax - 20, kMax - 1, 5, kMax - 30, kMax - 1},
      {"wide range, few buckets", -1000000, 1000000, 2, -1000000, 1000000},
      {"wide range, many buckets", kMin, kMax, 16, -5000, 5000},
      {"expected range far from the keys", 1000000, 2000000, 10, -10, 10},
      {"a single expected key", 7, 7, 3, 0, 14},
  };
  std::uint64_t seed = 1;
  for (const FrontierShape& shape : shapes) checkAgainstMultiset(shape, seed++);
}

TEST(BucketFrontier, ExtremeKeysAndKeysFarBelowTheOpenBucket) {
  // Wide buckets, so that the first pop opens one; then keys
  // far below it arrive.
  BucketFrontier frontier(keyOf(0), keyOf(1 << 20), 3);
  frontier.push({keyOf(900000), 1});
  frontier.push({keyOf(800000), 2});
  frontier.push({keyOf(1 << 20), 3});
  EXPECT_EQ(frontier.pop().vertex, 2U);
  // Keys smaller than one already popped are allowed, and must still come out first.
  frontier.push({keyOf(kMin), 4});
  frontier.push({keyOf(kMax - 1), 5});
  frontier.push({keyOf(-5), 6});
  frontier.push({keyOf(800001), 7});
  std::vector<std::uint32_t> order;
  while (!frontier.empty()) order.push_back(frontier.pop().vertex);
  // By weight the order is kMin, -5, 800001, 900000, 1048576 and kMax - 1.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 6, 7, 1, 3, 5}));
}

TEST(BucketFrontier, EqualKeysAllComeOut) {
  for (const std::uint32_t bits : {2U, 10U}) {
    BucketFrontier frontier(keyOf(5), keyOf(5), bits);
    for (std::uint32_t v = 0; v < 1000; ++v) frontier.push({keyOf(5), v});
    std::vector<std::uint32_t> vertices;
    while (!frontier.empty()) {
      const Entry entry = frontier.pop();
      EXPECT_EQ(entry.key, keyOf(5));
      vertices.push_back(entry.vertex);
    }
    // Ties may come out in any order, so the vertices are sorted before being matched with 0 to
    // 999.
    std::sort(vertices.begin(), vertices.end());
    for (std::uint32_t v = 0; v < 1000; ++v) ASSERT_EQ(vertices[v], v) << bits;
  }
}

TEST(BucketFrontier, LowerBoundOfAnEmptyFrontierAdmitsAnyKey) {
  BucketFrontier frontier(keyOf(1), keyOf(1000), 10);
  // No key exceeds the largest 32-bit value, so a test of "key at most the bound" passes for
  // whatever key is tried.
  EXPECT_EQ(frontier.lowerBound(), std::numeric_limits<std::uint32_t>::max());
  frontier.push({keyOf(kMax - 1), 0});
  EXPECT_LE(frontier.lowerBound(), keyOf(kMax - 1));
}

// What peek shows is what comes out next, in order, when nothing is pushed
// in between; entries the visitor skips are not counted.
TEST(BucketFrontier, PeekShowsTheNextEntries) {
  struct PeekCase {
    const char* label;
    std::int32_t low;
    std::int32_t high;
    std::uint32_t bits;
  };
  const std::vector<PeekCase> cases = {
      {"one key per bucket", 1, 100, 8},
      {"buckets opened and sorted", 1, 100000, 3},
  };
  for (const PeekCase& c : cases) {
    std::mt19937_64 random(3);
    BucketFrontier frontier(keyOf(c.low), keyOf(c.high), c.bits);
    for (std::uint32_t v = 0; v < 500; ++v) {
      // 500 entries share 20 keys, about 25 to a key, so peek and pop must also agree on the order
      // within ties.
      frontier.push({keyOf(c.low + static_cast<std::int32_t>(random() % 20)), v});
    }
    for (int round = 0; round < 100; ++round) {
      std::vector<std::uint32_t> seen;
      std::size_t visited = 0;
      // The visitor's result says whether an entry counts towards the limit of 3. Shown vertices
      // 5, 8, 11, 2 and 4, it has visited five and seen 8, 2 and 4.
      frontier.peek(3, [&](Entry entry) {
        ++visited;
        if (entry.vertex % 2 == 1) return false;  // skipped: not counted
        seen.push_back(entry.vertex);
        return true;
      });
      ASSERT_LE(seen.size(), 3U) << c.label;
      std::vector<std::uint32_t> popped;
      // Popping as many entries as were visited, skipped ones included, keeps the next round's
      // peek in step.
      for (std::size_t i = 0; i < visited; ++i) {
        const Entry entry = frontier.pop();
        if (entry.vertex % 2 == 0) popped.push_back(entry.vertex);
      }
      ASSERT_EQ(popped, seen) << c.label << " round " << round;
      if (frontier.empty()) break;
    }
  }
}

TEST(BucketFrontier, CompactKeepsOnlyWhatIsAsked) {
  for (const std::uint32_t bits : {3U, 10U}) {
    BucketFrontier frontier(keyOf(0), keyOf(999), bits);
    for (std::uint32_t v = 0; v < 3000; ++v) {
      // 7919 shares no factor with 1000, so any 1000 consecutive vertices take each key once, and
      // each key is queued three times.
      frontier.push({keyOf(static_cast<std::int32_t>(v * 7919 % 1000)), v});
    }
    // Key 0 belongs to vertices 0, 1000 and 2000, of which only 0 is a multiple of 3. Which of
    // them this pop takes decides whether 999 or 1000 entries survive.
    frontier.pop();  // with few bits, a bucket is open now
    frontier.compact([](Entry entry) { return entry.vertex % 3 == 0; });
    std::uint32_t lastKey = 0;
    std::size_t count = 0;
    while (!frontier.empty()) {
      const Entry entry = frontier.pop();
      ASSERT_EQ(entry.vertex % 3, 0U) << bits;
      // Compaction must leave the order intact as well as drop the right entries. Starting from 0,
      // the least key, lets the first entry pass.
      ASSERT_GE(entry.key, lastKey) << bits;
      lastKey = entry.key;
      ++count;
    }
    // 1000 multiples of 3 below 3000, less the one popped if it was one.
    EXPECT_GE(count, 999U) << bits;
    EXPECT_LE(count, 1000U) << bits;
  }
}

}  // namespace
}  // namespace mstweight
