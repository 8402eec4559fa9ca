#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "graph/names/name_hash.hpp"

namespace mstweight {

// What both name tables keep of a name: a 16-byte slot of open addressing.
// A name of up to 11 bytes lives inside its slot, so its lookup touches one
// cache line; a longer one is stored elsewhere (an 8-byte length, then its
// bytes: see storeName), the slot holding where. The serial build's table keeps
// long names in an arena that moves as it grows, so its payload is an
// offset; the shared table's blocks never move, so its payload is an
// address. Either way a LongNameAt callable turns the payload into the
// stored bytes.
struct NameSlot {
  std::uint64_t payload;  // the packed bytes of a short or medium name, or where a long one is
  std::uint32_t tag;      // 0 marks an empty slot; see makeTag
  std::uint32_t id;
};

// A slot's tag is never 0 and ends in a length code: 1 to 9 for a name of
// 0 to 8 bytes, 10 to 12 for 9 to 11 bytes, 15 for a longer one (13 and 14
// are free for a table's own marks).
//
// A short or long name's tag is the top 28 bits of its hash over the code.
// The tag alone then gives its home slot in any table of up to 2^28 slots,
// so growing the serial build's table need not read a single long name
// (that would be a cache miss each). Slots of one probe run share the top bits of their home,
// which leaves fewer bits to tell them apart: still plenty to make a
// needless name comparison rare.
inline std::uint32_t makeTag(std::uint64_t hash, std::size_t length) {
  const std::uint32_t lengthCode =
      length <= kInlineNameLength ? static_cast<std::uint32_t>(length) + 1 : 15U;
  return (static_cast<std::uint32_t>(hash >> 32) & ~0xFU) | lengthCode;
}

// A medium name's tag holds the bytes past its first 8 instead, so that
// slot and name agree exactly when tag and payload do; its hash is computed
// again from the slot when a table grows.
inline std::uint32_t makeMediumTag(std::uint32_t tail, std::size_t length) {
  return (tail << 8) | (static_cast<std::uint32_t>(length) + 1);
}

inline std::uint32_t lengthCodeOf(std::uint32_t tag) { return tag & 0xFU; }
inline bool isShortCode(std::uint32_t code) { return code <= kInlineNameLength + 1; }
inline bool isMediumCode(std::uint32_t code) {
  return code > kInlineNameLength + 1 && code <= kMediumNameLength + 1;
}
inline bool isLongCode(std::uint32_t code) { return code > kMediumNameLength + 1; }

// A name's hash and what its slot holds of it: the packed bytes of a short
// or medium name (unused for a long one) and its tag.
struct NameKey {
  std::uint64_t hash;
  std::uint64_t packed;
  std::uint32_t tag;
};

[[gnu::always_inline]] inline NameKey keyFor(std::string_view name, NameHashSeed seed) {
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

// A long name as stored out of its slot: its length in 8 bytes, then its
// bytes.
inline std::size_t storedNameBytes(std::string_view name) {
  return sizeof(std::uint64_t) + name.size();
}

inline void storeName(char* place, std::string_view name) {
  const std::uint64_t length = name.size();
  std::memcpy(place, &length, sizeof length);
  std::memcpy(place + sizeof length, name.data(), name.size());
}

inline std::string_view storedName(const char* place) {
  std::uint64_t length = 0;
  std::memcpy(&length, place, sizeof length);
  return {place + sizeof length, static_cast<std::size_t>(length)};
}

inline bool storedNameEquals(const char* place, std::string_view name) {
  std::uint64_t length = 0;
  std::memcpy(&length, place, sizeof length);
  return length == name.size() && std::memcmp(place + sizeof length, name.data(), name.size()) == 0;
}

// The full hash of the name in a filled slot.
template <class LongNameAt>
std::uint64_t hashOfSlot(const NameSlot& slot, NameHashSeed seed, LongNameAt&& longNameAt) {
  const std::uint32_t code = lengthCodeOf(slot.tag);
  if (isShortCode(code)) return hashShortName(slot.payload, code - 1, seed);
  if (isMediumCode(code)) return hashMediumName(slot.payload, slot.tag >> 8, code - 1, seed);
  return hashLongName(storedName(longNameAt(slot.payload)), seed);
}

// The name in a filled slot; a short or medium one is unpacked into
// `bytes` (kMediumNameLength of them), so the view lasts as long as they do.
template <class LongNameAt>
std::string_view nameInSlot(const NameSlot& slot, char* bytes, LongNameAt&& longNameAt) {
  const std::uint32_t code = lengthCodeOf(slot.tag);
  if (isLongCode(code)) return storedName(longNameAt(slot.payload));
  // Packed little-endian, whatever the host's byte order.
  const std::size_t length = code - 1;
  for (std::size_t i = 0; i < length && i < kInlineNameLength; ++i) {
    bytes[i] = static_cast<char>(static_cast<unsigned char>(slot.payload >> (8 * i)));
  }
  // The bounds on i say what the length code does, so that the compiler
  // sees the writes stay within `bytes`.
  for (std::size_t i = kInlineNameLength; i < length && i < kMediumNameLength; ++i) {
    bytes[i] = static_cast<char>(
        static_cast<unsigned char>((slot.tag >> 8) >> (8 * (i - kInlineNameLength))));
  }
  return {bytes, length};
}

}  // namespace mstweight
