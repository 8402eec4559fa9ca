#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "graph/names/name_hash.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// Interns vertex names: each distinct name gets a dense 32-bit id, numbered
// from 0 in order of first appearance (so ids of names met close together in
// the file are close together in memory too).
//
// Open addressing with linear probing over 16-byte slots. A name of up to 11
// bytes lives inside its slot, so its lookup touches one cache line; longer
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
    for (const Slot& slot : slots_) {
      if (slot.tag == 0) continue;
      const std::uint32_t lengthCode = slot.tag & 0xFU;
      if (lengthCode > kMediumNameLength + 1) {
        std::uint64_t length = 0;
        std::memcpy(&length, arena_.data() + slot.payload, sizeof length);
        onName(std::string_view(arena_.data() + slot.payload + sizeof length, length), slot.id);
        continue;
      }
      // Packed little-endian, whatever the host's byte order.
      const std::size_t length = lengthCode - 1;
      for (std::size_t i = 0; i < length && i < kInlineNameLength; ++i) {
        bytes[i] = static_cast<char>(static_cast<unsigned char>(slot.payload >> (8 * i)));
      }
      for (std::size_t i = kInlineNameLength; i < length; ++i) {
        bytes[i] = static_cast<char>(
            static_cast<unsigned char>((slot.tag >> 8) >> (8 * (i - kInlineNameLength))));
      }
      onName(std::string_view(bytes, length), slot.id);
    }
  }

  // Longest run of occupied slots that one lookup would probe; for tests of
  // the seeding.
  [[nodiscard]] std::size_t longestProbeRun() const;

  // A name's hash and what its slot holds of it: the packed bytes of a short
  // or medium name (unused for a long one) and its tag. Shared with the
  // table that several threads fill at once.
  struct Key {
    std::uint64_t hash;
    std::uint64_t packed;
    std::uint32_t tag;
  };
  [[gnu::always_inline]] static Key keyFor(std::string_view name, NameHashSeed seed) {
    const std::size_t length = name.size();
    if (length <= kInlineNameLength) {
      const std::uint64_t packed = packShortName(name);
      const std::uint64_t hash = hashShortName(packed, length, seed);
      return {hash, packed, makeTag(hash, length)};
    }
    if (length <= kMediumNameLength) {
      const std::uint64_t head = detail::load64(name.data());
      const std::uint32_t tail = packMediumTail(name);
      return {hashMediumName(head, tail, length, seed), head, makeMediumTag(tail, length)};
    }
    const std::uint64_t hash = hashLongName(name, seed);
    return {hash, 0, makeTag(hash, length)};
  }
  // A slot's tag is never 0 and ends in a length code: 1 to 9 for a name of
  // 0 to 8 bytes, 10 to 12 for 9 to 11 bytes, 15 for a longer one.
  //
  // A short or long name's tag is the top 28 bits of its hash over the code.
  // The tag alone then gives its home slot in any table of up to 2^28 slots,
  // so growing the table need not read a single long name (that would be a
  // cache miss each). Slots of one probe run share the top bits of their home,
  // which leaves fewer bits to tell them apart: still plenty to make a
  // needless name comparison rare.
  static std::uint32_t makeTag(std::uint64_t hash, std::size_t length) {
    const std::uint32_t lengthCode =
        length <= kInlineNameLength ? static_cast<std::uint32_t>(length) + 1 : 15U;
    return (static_cast<std::uint32_t>(hash >> 32) & ~0xFU) | lengthCode;
  }
  // A medium name's tag holds the bytes past its first 8 instead, so that
  // slot and name agree exactly when tag and payload do; its hash is
  // computed again from the slot when the table grows.
  static std::uint32_t makeMediumTag(std::uint32_t tail, std::size_t length) {
    return (tail << 8) | (static_cast<std::uint32_t>(length) + 1);
  }

  static NameHashSeed randomSeed();

 private:
  struct Slot {
    std::uint64_t payload;  // the packed bytes of a short name, or its arena offset
    std::uint32_t tag;      // 0 marks an empty slot; see makeTag
    std::uint32_t id;
  };

  [[nodiscard]] Key keyOf(std::string_view name) const;
  std::uint32_t resolve(std::string_view name, Key key);
  void prefetchArenaOf(Key key) const;
  [[nodiscard]] std::size_t home(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> shift_);
  }
  [[nodiscard]] bool longNameEquals(std::uint64_t offset, std::string_view name) const;
  [[nodiscard]] std::uint64_t hashOfSlot(const Slot& slot) const;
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
