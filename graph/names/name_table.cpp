#include "graph/names/name_table.hpp"

#if __has_include(<sys/random.h>)
#include <sys/random.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

namespace mstweight {

namespace {

constexpr unsigned kInitialLog2Slots = 10;

// Fills `seed` from the system's entropy source: getrandom where there is one
// (Linux, FreeBSD), else /dev/urandom.
bool readSystemEntropy(NameHashSeed& seed) {
#ifdef GRND_NONBLOCK
  if (getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed)) return true;
#endif
  std::FILE* source = std::fopen("/dev/urandom", "rb");
  if (source == nullptr) return false;
  const bool full = std::fread(&seed, sizeof seed, 1, source) == 1;
  std::fclose(source);
  return full;
}

}  // namespace

NameHashSeed NameTable::randomSeed() {
  NameHashSeed seed{};
  if (!readSystemEntropy(seed)) {
    // No entropy source: fall back on the clock and this process's address
    // layout, which differ from run to run.
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seed.first ^= now * 0x9E3779B97F4A7C15ULL;
    seed.second ^= reinterpret_cast<std::uintptr_t>(&seed) * 0xC2B2AE3D27D4EB4FULL;
  }
  return seed;
}

NameTable::NameTable() : NameTable(randomSeed()) {}

NameTable::NameTable(NameHashSeed seed, unsigned tagPlacedLog2Slots)
    : seed_(seed), tagPlacedShift_(64 - tagPlacedLog2Slots) {
  slots_ = PodArray<Slot>::zeroed(std::size_t{1} << kInitialLog2Slots);
  mask_ = slots_.size() - 1;
  shift_ = 64 - kInitialLog2Slots;
  growAt_ = slots_.size() / 2;
}

[[gnu::always_inline]] inline NameTable::Key NameTable::keyOf(std::string_view name) const {
  return keyFor(name, seed_);
}

std::uint32_t NameTable::intern(std::string_view name) { return resolve(name, keyOf(name)); }

[[gnu::always_inline]] inline void NameTable::prefetchArenaOf(Key key) const {
  const std::uint32_t tag = key.tag;
  for (std::size_t k = home(key.hash);; k = (k + 1) & mask_) {
    const Slot& slot = slots_[k];
    if (slot.tag == 0) return;
    if (slot.tag == tag) {
      __builtin_prefetch(arena_.data() + slot.payload);
      return;
    }
  }
}

void NameTable::internBatch(const std::string_view* names, std::size_t count, std::uint32_t* ids) {
  // A pipeline over the batch, so that the cache misses of successive names
  // overlap instead of queueing: name i is hashed and its home slot
  // prefetched kSlotAhead steps before it is resolved; a long name's slots are
  // read kArenaAhead steps before, by when they are in, and the arena bytes of
  // the first slot whose tag agrees are prefetched (the second miss of a long
  // name). Against hashing and prefetching the whole batch first, then
  // resolving it, measured on interning alone (medians of 7, side by side):
  // 30-byte names, 1M of them in 5M records, 63.0 -> 45.7 ns a name; short
  // names, 10M in 50M records, 29.6 -> 27.8. Nearer (8/4: 52.9) or farther
  // (24/12: 53.8) is slower on long names. Prefetches are only hints: a name
  // that an earlier one of the batch inserts, or a table that grows in
  // between, only makes one of them useless.
  constexpr std::size_t kSlotAhead = 16;
  constexpr std::size_t kArenaAhead = 8;
  Key keys[kBatchSize];
  for (std::size_t i = 0; i < count + kSlotAhead; ++i) {
    if (i < count) {
      keys[i] = keyOf(names[i]);
      __builtin_prefetch(&slots_[home(keys[i].hash)]);
    }
    const std::size_t peek = i - (kSlotAhead - kArenaAhead);
    if (i >= kSlotAhead - kArenaAhead && peek < count && names[peek].size() > kMediumNameLength) {
      prefetchArenaOf(keys[peek]);
    }
    if (i >= kSlotAhead) ids[i - kSlotAhead] = resolve(names[i - kSlotAhead], keys[i - kSlotAhead]);
  }
}

[[gnu::always_inline]] inline std::uint32_t NameTable::resolve(std::string_view name, Key key) {
  const std::size_t length = name.size();
  const std::uint32_t tag = key.tag;
  // A short or medium name is all in its slot: tag and payload together are
  // the name.
  if (length <= kMediumNameLength) {
    for (std::size_t i = home(key.hash);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.tag == tag && slot.payload == key.packed) return slot.id;
      if (slot.tag == 0) return insert(i, tag, key.packed);
    }
  }
  for (std::size_t i = home(key.hash);; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (slot.tag == tag && storedNameEquals(arena_.data() + slot.payload, name)) return slot.id;
    if (slot.tag == 0) {
      const std::uint64_t offset = arena_.size();
      storeName(arena_.grow(storedNameBytes(name)), name);
      return insert(i, tag, offset);
    }
  }
}

std::uint32_t NameTable::insert(std::size_t index, std::uint32_t tag, std::uint64_t payload) {
  if (count_ == kMaxNames) throw std::bad_alloc();
  const std::uint32_t id = count_++;
  slots_[index] = Slot{payload, tag, id};
  if (count_ > growAt_) growTable();
  return id;
}

std::uint64_t NameTable::placementHash(const Slot& slot) const {
  // Enough of the hash to place a short or long name, in a table small
  // enough; see makeTag.
  if (!isMediumCode(lengthCodeOf(slot.tag)) && shift_ >= tagPlacedShift_) {
    return std::uint64_t{slot.tag & ~0xFU} << 32;
  }
  return hashOfSlot(slot, seed_, [this](std::uint64_t offset) { return arena_.data() + offset; });
}

void NameTable::growTable() {
  // Doubles the table in place, so that growth maps only the new half (on a
  // large table most of the cost of growing is faulting in fresh pages) and
  // never holds an old and a new table at once. A name's home in the doubled
  // table is twice its old home, or one more, at or above its old slot as a
  // rule; so names move from the top down, each only into slots that no
  // unmoved name occupies. The few that cannot (displaced further from their
  // home than the home is from slot 0, or whose probe would wrap into unmoved
  // names) wait aside and go in at the end. "Aside" can in the worst case be
  // every name; it is reserved whole before anything moves, so that a failed
  // allocation leaves the table as it was, and only what is used of it is
  // ever faulted in.
  const std::size_t oldSize = slots_.size();
  PodArray<Slot> aside = PodArray<Slot>::zeroed(count_);
  slots_.resize(2 * oldSize);  // the new half is not yet initialised
  const std::size_t newSize = slots_.size();
  mask_ = newSize - 1;
  --shift_;
  growAt_ = newSize / 2;
  Slot* slots = slots_.data();
  std::fill(slots + oldSize, slots + newSize, Slot{});
  std::size_t asideCount = 0;
  // Every slot from `from` up holds a moved name or nothing.
  for (std::size_t from = oldSize; from-- > 0;) {
    const Slot slot = slots[from];
    if (slot.tag == 0) continue;
    slots[from] = Slot{};
    std::size_t to = home(placementHash(slot));
    if (to < from) {
      aside[asideCount++] = slot;
      continue;
    }
    while (to < newSize && slots[to].tag != 0) ++to;
    if (to == newSize) {
      aside[asideCount++] = slot;
    } else {
      slots[to] = slot;
    }
  }
  for (std::size_t k = 0; k < asideCount; ++k) {
    std::size_t to = home(placementHash(aside[k]));
    while (slots[to].tag != 0) to = (to + 1) & mask_;
    slots[to] = aside[k];
  }
}

void NameTable::reserve(std::size_t names) {
  unsigned log2Slots = 64 - shift_;
  while ((std::size_t{1} << log2Slots) / 2 < names && log2Slots < 63) ++log2Slots;
  if (log2Slots != 64 - shift_) placeInto(log2Slots);
}

void NameTable::placeInto(unsigned log2Slots) {
  PodArray<Slot> old = PodArray<Slot>::zeroed(std::size_t{1} << log2Slots);
  std::swap(old, slots_);
  mask_ = slots_.size() - 1;
  shift_ = 64 - log2Slots;
  growAt_ = slots_.size() / 2;
  for (const Slot& slot : old) {
    if (slot.tag == 0) continue;
    std::size_t i = home(placementHash(slot));
    while (slots_[i].tag != 0) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
}

std::size_t NameTable::longestProbeRun() const {
  std::size_t longest = 0;
  std::size_t run = 0;
  // Twice round, so that a run wrapping past the last slot is counted whole.
  for (std::size_t k = 0; k < 2 * slots_.size(); ++k) {
    run = slots_[k & mask_].tag != 0 ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  return longest < slots_.size() ? longest : slots_.size();
}

}  // namespace mstweight
