#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graph/names/name_hash.hpp"
#include "graph/names/name_slot.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// Interns vertex names: each distinct name gets a dense 32-bit id, numbered
// from 0 in order of first appearance (so ids of names met close together in
// the file are close together in memory too).
//
// Open addressing with linear probing over the slots of name_slot.hpp; long
// names are copied once into an arena and the slot holds their offset. The
// slot of a long name carries 28 bits of its hash, so a probe past a
// different name rarely needs to look at the arena.
class NameTable {
 public:
  // Largest number of distinct names; one more throws std::bad_alloc, as the
  // ids would otherwise wrap.
  static constexpr std::uint32_t kMaxNames = 0xFFFFFFFFU;

  // A table of up to 2^kTagPlacedLog2Slots slots places names by their tag
  // alone when it grows (see makeTag); a larger one hashes each name again.
  static constexpr unsigned kTagPlacedLog2Slots = 28;

  NameTable();  // seeded from the system's random source
  // A lower tagPlacedLog2Slots (at most kTagPlacedLog2Slots) lets tests reach
  // the growth of a large table with few names.
  explicit NameTable(NameHashSeed seed, unsigned tagPlacedLog2Slots = kTagPlacedLog2Slots);

  // Most names that internBatch takes at once.
  static constexpr std::size_t kBatchSize = 128;

  // The id of `name`, inserting it if it is new.
  std::uint32_t intern(std::string_view name);

  // ids[i] = intern(names[i]) for each i below count (at most kBatchSize), in
  // order, but faster on a table that does not fit in the cache.
  void internBatch(const std::string_view* names, std::size_t count, std::uint32_t* ids);

  [[nodiscard]] std::uint32_t size() const { return count_; }

  // Makes room for `names` names at once, so that the table need not grow
  // until it holds that many. Never shrinks it; ids are unchanged.
  void reserve(std::size_t names);

  // Forgets every name and frees the memory they took; the table is empty.
  void release() { *this = NameTable(seed_, 64 - tagPlacedShift_); }

  // Calls onName(std::string_view name, std::uint32_t id) for every name, in
  // no particular order (the view is valid during the call only).
  template <class OnName>
  void forEachName(OnName&& onName) const {
    char bytes[kMediumNameLength];
    const auto longNameAt = [this](std::uint64_t offset) { return arena_.data() + offset; };
    for (const Slot& slot : slots_) {
      if (slot.tag != 0) onName(nameInSlot(slot, bytes, longNameAt), slot.id);
    }
  }

  // Longest run of occupied slots that one lookup would probe; for tests of
  // the seeding.
  [[nodiscard]] std::size_t longestProbeRun() const;

  static NameHashSeed randomSeed();

 private:
  using Slot = NameSlot;  // a long name's payload is its offset in arena_
  using Key = NameKey;

  [[nodiscard]] Key keyOf(std::string_view name) const;
  std::uint32_t resolve(std::string_view name, Key key);
  void prefetchArenaOf(Key key) const;
  [[nodiscard]] std::size_t home(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> shift_);
  }
  // Enough of the hash of a slot's name to place it in the table.
  [[nodiscard]] std::uint64_t placementHash(const Slot& slot) const;
  std::uint32_t insert(std::size_t index, std::uint32_t tag, std::uint64_t payload);
  void growTable();
  void placeInto(unsigned log2Slots);

  NameHashSeed seed_;
  PodArray<Slot> slots_;
  std::size_t mask_ = 0;
  unsigned shift_ = 0;
  std::uint32_t count_ = 0;
  std::size_t growAt_ = 0;
  unsigned tagPlacedShift_;  // smallest shift_ at which growth places by tag
  // Long names, each as an 8-byte length followed by its bytes.
  PodArray<char> arena_;
};

}  // namespace mstweight
