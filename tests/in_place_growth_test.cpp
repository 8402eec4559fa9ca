// Growing a linear-probing table within its own mapping: afterwards every
// name is in the table once, with its id, and a probe from its home in the
// grown table reaches it without meeting an empty slot, whatever the growth,
// however full the table was, and with probe runs that wrapped around the
// old table's end.
#include "graph/names/in_place_growth.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "graph/names/name_hash.hpp"

namespace mstweight {
namespace {

// A name's stand-in: its key in the payload, its id derived from the key.
std::size_t homeOf(std::uint64_t key, std::size_t slots) {
  return static_cast<std::size_t>(
      detail::multiplyHigh(detail::foldedMultiply(key, 0x9E3779B97F4A7C15ULL), slots));
}

std::uint32_t idOf(std::uint64_t key) { return static_cast<std::uint32_t>(key * 7 + 3); }

void insert(std::vector<NameSlot>& slots, std::size_t count, std::uint64_t key) {
  std::size_t i = homeOf(key, count);
  while (slots[i].tag != 0) i = i + 1 == count ? 0 : i + 1;
  slots[i] = {key, 0x10U | 1U, idOf(key)};
}

TEST(InPlaceGrowth, EveryNameIsFoundFromItsNewHome) {
  for (const std::size_t oldCount : {1000U, 4099U}) {
    for (const double full : {0.8, 0.97}) {
      for (const double growth : {1.0625, 1.25, 2.0, 4.0}) {
        const auto newCount = static_cast<std::size_t>(static_cast<double>(oldCount) * growth);
        std::vector<NameSlot> slots(newCount);
        // Keys homed in the last slots first, so that their runs wrap.
        std::vector<std::uint64_t> keys;
        for (std::uint64_t key = 1; keys.size() < 12; ++key) {
          if (homeOf(key, oldCount) + 2 >= oldCount) keys.push_back(key);
        }
        for (std::uint64_t key = 1U << 20;
             keys.size() < static_cast<std::size_t>(full * static_cast<double>(oldCount)); ++key) {
          keys.push_back(key);
        }
        for (const std::uint64_t key : keys) insert(slots, oldCount, key);
        ASSERT_NE(slots[0].tag, 0U) << "no run wrapped around the old end";

        growInPlace(slots.data(), oldCount, newCount,
                    [newCount](const NameSlot& slot) { return homeOf(slot.payload, newCount); });

        std::map<std::uint64_t, int> seen;
        for (std::size_t i = 0; i < newCount; ++i) {
          const NameSlot& slot = slots[i];
          if (slot.tag == 0) continue;
          ++seen[slot.payload];
          ASSERT_EQ(slot.id, idOf(slot.payload));
          for (std::size_t j = homeOf(slot.payload, newCount); j != i;
               j = j + 1 == newCount ? 0 : j + 1) {
            ASSERT_NE(slots[j].tag, 0U)
                << "an empty slot between key " << slot.payload << "'s home and its place; "
                << oldCount << " slots, x" << growth << ", " << full << " full";
          }
        }
        ASSERT_EQ(seen.size(), keys.size());
        for (const std::uint64_t key : keys) EXPECT_EQ(seen[key], 1) << key;
      }
    }
  }
}

}  // namespace
}  // namespace mstweight
