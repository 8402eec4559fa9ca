#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace mstweight {

// How many distinct names the input will have named by its end, given the
// `seen` so far, the share of recent lookups that found a new name, and the
// lookups still to come, if names are drawn independently and evenly from a
// fixed population. That population is then seen / (1 - newShare), and each
// later lookup finds a new name as often as the unseen part is of it. Names
// drawn unevenly (some far more often than the rest) make the figure low,
// which is the safe side: the name table then grows as it would anyway.
// Never more than seen + lookupsLeft.
inline double expectedDistinctNames(double seen, double newShare, double lookupsLeft) {
  if (newShare >= 1.0) return seen + lookupsLeft;
  if (newShare <= 0.0) return seen;
  const double population = seen / (1.0 - newShare);
  return population - (population - seen) * std::exp(-lookupsLeft / population);
}

// What the name table's sizing knows at one of its checks.
struct NameSizingCheck {
  std::uint64_t names;             // distinct names so far
  std::uint64_t recordsSeen;       // records so far: at least one, fewer than estimatedRecords
  std::uint64_t estimatedRecords;  // in the whole input
  double newShare;                 // of the recent lookups, those that found a new name
  bool first;                      // no check before this one
  std::uint64_t maxNames;          // most names the table can hold
};

// Below this many names the share of new ones says little about what is to
// come: the first records of a file mostly name new vertices (on a file of
// 10M records repeating 2M pairs of 400k names, the first 16k names came at a
// share of 0.99, which even draws read as 1.75M names).
inline constexpr std::uint64_t kShareTrustedFromNames = std::uint64_t{1} << 18;

// How many names the table should make room for (no more than it has:
// nothing to do). Two predictions, the larger taken, the second only from
// kShareTrustedFromNames names on:
// - at the first check only, the names so far scaled by the records still to
//   come, capped at 3/8 slot per estimated record (a power of two at or
//   below; 6 bytes a record), because names tend to come early and this
//   prediction then overshoots: on a file of 10M records repeating 2M pairs
//   of 400k names, a cap of 3/4 slot raised the peak from 18.6 to 23.5 bytes
//   a record, 3/8 to 20.2;
// - the names that evenly drawn names would reach by the end
//   (expectedDistinctNames), up to 3/4 slot per record. It sees that repeats
//   are coming, so it may size the table past the first cap: 10M names in
//   50M uniform records get 2^25 slots while 4M are in, instead of 2^24 and
//   a doubling. A file that lists a spanning tree first shows a share of 1/2
//   until the tree ends, so the estimate stays at twice the names seen: 40M
//   names in 200M records of the benchmark generator still double once,
//   from 2^26 slots. Trusting a share that holds steady between checks to
//   scale the names by the file (up to 3/4 slot a record) spared that
//   doubling, but it also gave a 10M-record graph of that kind 2^23 slots for
//   2M names and 50M records of repeated pairs 2^25 slots for 2M names
//   (peaks up 12% and 28%), for 0.98 of the time at 200M, where most of what
//   the doubling costs is faulting in the pages that a table sized at once
//   faults in as well; left out.
inline std::uint64_t namesToMakeRoomFor(const NameSizingCheck& check) {
  const std::uint64_t records = check.estimatedRecords;
  const std::uint64_t scaled = records / check.recordsSeen * check.names + check.names;
  const std::uint64_t threeEighthsSlot = std::bit_floor(records / 8 * 3) / 2;
  const std::uint64_t threeQuartersSlot = std::bit_floor(records / 4 * 3) / 2;
  const std::uint64_t byScaling = check.first ? std::min(threeEighthsSlot, scaled) : 0;
  if (check.names < kShareTrustedFromNames) return byScaling;
  const double evenDraws =
      std::min(expectedDistinctNames(static_cast<double>(check.names), check.newShare,
                                     2.0 * static_cast<double>(records - check.recordsSeen)),
               static_cast<double>(check.maxNames));
  const std::uint64_t byShare =
      std::min({static_cast<std::uint64_t>(evenDraws), threeQuartersSlot, scaled});
  return std::max(byScaling, byShare);
}

}  // namespace mstweight
