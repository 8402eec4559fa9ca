#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "graph/names/name_slot.hpp"

namespace mstweight {

// Moves the names of a linear-probing table whose first `oldCount` slots
// held them, its mapping since grown to all of `slots` (the rest empty), to
// where probes of the grown table find them: `newHome(slot)` is a name's home
// slot in the grown table. For a table whose old and grown slots cannot both
// be mapped (an address-space limit counts both whole), on one thread.
//
// A name still at its old place is unplaced. Each is taken out in turn and
// probed for from its new home: an empty slot takes it; a slot that holds an
// unplaced name takes it too, and that name is carried on instead. A probe
// passes only placed names, which never move again, so every slot between a
// placed name's home and its place stays full, as lookups need. Going from
// the last slot down, most names land above, among slots already settled.
template <class NewHome>
void growInPlace(NameSlot* slots, std::size_t oldCount, std::size_t newCount, NewHome&& newHome) {
  std::vector<bool> unplaced(oldCount);
  for (std::size_t i = 0; i < oldCount; ++i) unplaced[i] = slots[i].tag != 0;
  for (std::size_t start = oldCount; start-- > 0;) {
    if (!unplaced[start]) continue;
    NameSlot carried = std::exchange(slots[start], NameSlot{});
    unplaced[start] = false;
    std::size_t i = newHome(carried);
    while (true) {
      if (slots[i].tag == 0) {
        slots[i] = carried;
        break;
      }
      if (i < oldCount && unplaced[i]) {
        std::swap(slots[i], carried);
        unplaced[i] = false;
        i = newHome(carried);
        continue;
      }
      i = i + 1 == newCount ? 0 : i + 1;
    }
  }
}

}  // namespace mstweight
