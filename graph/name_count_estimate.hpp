#pragma once

#include <cmath>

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

}  // namespace mstweight
