#include "graph/names/concurrent_name_table.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include "graph/names/in_place_growth.hpp"
#include "memory/address_space.hpp"
#include "memory/huge_pages.hpp"
#include "memory/page_release.hpp"
#include "parallel/parallel_for.hpp"

namespace mstweight {

namespace {

// A thread's long names go in blocks of kArenaBlock, each a mapping of its
// own. Freed at the end from every worker at once, blocks of 1 MiB queued on
// the process's memory-map lock: the names of 50M records of URL names took
// 72-80 ms to go on 15 CPUs, and in blocks of 8 MiB such runs take 0.92x the
// time (10M records of 50-byte names 0.95x). Under an address-space limit,
// where a block counts whole however little of it is written, they are
// 1 MiB.
constexpr std::size_t kArenaBlock = std::size_t{8} << 20;
constexpr std::size_t kLimitedArenaBlock = std::size_t{1} << 20;

// A long name's slot holds the address of its copy in a thread's block.
const char* storedNameAt(std::uint64_t payload) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the payload is that address
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(payload));
}

std::uint32_t loadTag(std::uint32_t& tag) {
  return std::atomic_ref<std::uint32_t>(tag).load(std::memory_order_acquire);
}

// See the class comment.
std::uint32_t idBlockFor(std::size_t expectedNames, unsigned workers) {
  if (expectedNames == 0) return ConcurrentNameTable::kIdBlock;
  const std::size_t share = expectedNames / (std::size_t{16} * workers);
  std::uint32_t block = ConcurrentNameTable::kIdBlock;
  while (block > 64 && block > share) block /= 2;
  return block;
}

// The fewest slots of any table: the names that every thread's batch may add
// past the threshold (see the class comment) then take at most a 32nd of it,
// so that it is never more than 0.83 full.
std::size_t leastSlots(unsigned workers) {
  return std::size_t{32} * workers * ConcurrentNameTable::kBatchSize;
}

// For `names` expected: 0.65 full, so that a guess up to 23% low costs no
// growth (a 50M-record graph of 10M names, guessed at one for every six
// records, is 20% more).
std::size_t slotsFor(std::size_t names, unsigned workers) {
  return std::max(leastSlots(workers), names / 13 * 20);
}

std::size_t growThreshold(std::size_t slots) { return slots - slots / 5; }

// What the growth knows of the input: how much of it has been read (0 where
// not known), the lookups so far, and the share of the latest that found a
// new name.
struct GrowthHint {
  double shareRead;
  std::uint64_t lookups;
  double newShare;
};

// From 0.8 full to 0.64 once large; below 2^20 slots (16 MiB) a table doubles.
//
// Where the share read is known, the table is sized for the names that the
// lookups still to come would add, finding new names as often as the latest
// did, at 0.78 full: up to 8x, and no less than x1.25 until four fifths of
// the input are read, then no less than a sixteenth more (the grown table is
// then at most 0.75 full). Names that grow scarcer as the input goes on (a
// uniform graph's) are overstated a little; names that come steadily (a
// star's or a path's, one a record; a grid's) are hit: a 10M-leaf star grew
// seven times by x1.25, for a sixth of its time, and ended 0.64 full; it now
// grows once, by 5x, at a fifth of the input, and ends 0.78 full. Up to 4x it
// grew twice, and a star or a path of 10M took 1.11-1.17x the time on 15
// CPUs. Names that come late are understated, which costs a growth more.
// Names that stop coming (a spanning tree listed first, past the table's
// first guess) are overstated by as much as the share read is small, as any
// guess from the input so far would be.
std::size_t grownSlots(std::size_t slots, std::size_t names, const GrowthHint& hint) {
  constexpr std::size_t kLargeTable = std::size_t{1} << 20;
  if (slots < kLargeTable) return 2 * slots;
  const std::size_t usual = slots + slots / 4;
  if (hint.shareRead <= 0 || hint.shareRead >= 1) return usual;
  const double lookupsLeft =
      static_cast<double>(hint.lookups) * (1 - hint.shareRead) / hint.shareRead;
  const double atEnd = static_cast<double>(names) + hint.newShare * lookupsLeft;
  const auto fitted =
      static_cast<std::size_t>(std::min(atEnd / 0.78, 8.0 * static_cast<double>(slots))) + 1;
  const std::size_t least = hint.shareRead > 0.8 ? slots + slots / 16 : usual;
  return std::max(fitted, least);
}

// Monotone in the hash, whatever the size: see movingFrom_.
std::size_t homeSlot(std::uint64_t hash, std::size_t slots) {
  return static_cast<std::size_t>(detail::multiplyHigh(hash, slots));
}

std::size_t nextSlot(std::size_t i, std::size_t slots) { return i + 1 == slots ? 0 : i + 1; }

// The cache line of slot `home` and the two after it (4 slots a line): at 0.8
// full, a probe runs past the home line for a quarter of the names and past
// the next for 8%, each a cache miss of its own if not fetched ahead. With the
// home line alone, 15 threads took 1.6x as long to intern 10M names as at
// 0.25 to 0.5 full; with three, as long.
void prefetchProbe(const NameSlot* slots, std::size_t count, std::size_t home) {
  constexpr std::size_t kLine = 64 / sizeof(NameSlot);
  const auto ahead = [count](std::size_t i) { return i < count ? i : i - count; };
  __builtin_prefetch(&slots[home]);
  __builtin_prefetch(&slots[ahead(home + kLine)]);
  __builtin_prefetch(&slots[ahead(home + 2 * kLine)]);
}

}  // namespace

ConcurrentNameTable::ConcurrentNameTable(NameHashSeed seed, unsigned workers,
                                         std::size_t expectedNames, std::uint32_t numberedLimit,
                                         std::span<const std::string_view> sampleNames)
    : seed_(seed),
      numbered_(numberedLimit),
      idBlock_(idBlockFor(expectedNames, workers)),
      workers_(std::make_unique<Worker[]>(workers)),
      workerCount_(workers) {
  if (!sampleNames.empty()) {
    numbered_.settle(sampleNames.front());
    std::size_t numbered = 0;
    for (const std::string_view name : sampleNames) {
      std::uint32_t number = 0;
      numbered += numbered_.numberOf(name, number) ? 1 : 0;
    }
    // A sample mostly not numbered (names of 50 bytes, a few of which
    // happen to end in six digits) leaves every name to the table, which
    // then costs no more than before; one nearly all numbered leaves the
    // table's memory untouched.
    if (numbered < sampleNames.size() / 2) numbered_.release();
    faultInSlots_ = numbered < sampleNames.size() - sampleNames.size() / 8;
    settleSharedPrefix(sampleNames);
  }
  try {
    slots_ = PodArray<Slot>::zeroed(slotsFor(expectedNames, workers), hugepages::kPage);
  } catch (const std::bad_alloc&) {
    // The guess is only a guess: with less memory, start small and grow.
    slots_ = PodArray<Slot>::zeroed(leastSlots(workers), hugepages::kPage);
  }
  growAt_ = growThreshold(slots_.size());
}

ConcurrentNameTable::~ConcurrentNameTable() = default;

void ConcurrentNameTable::settleSharedPrefix(std::span<const std::string_view> sampleNames) {
  // Fewer names could share much by chance, and a shorter prefix saves
  // little: a name of up to 11 bytes lives in its slot anyway.
  constexpr std::size_t kLeastSamples = 8;
  constexpr std::size_t kLeastPrefix = 12;
  if (sampleNames.size() < kLeastSamples) return;
  std::string_view shared = sampleNames.front();
  for (const std::string_view name : sampleNames) {
    std::size_t length = 0;
    while (length < shared.size() && length < name.size() && shared[length] == name[length]) {
      ++length;
    }
    shared = shared.substr(0, length);
  }
  if (shared.size() >= kLeastPrefix) sharedPrefix_.assign(shared);
}

void ConcurrentNameTable::release(ThreadPool& pool) {
  // The long names' blocks are freed a worker's each, their pages dropped
  // first, so that the kernel frees the pages of several at once: unmapped
  // at once, the blocks queue on the process's memory-map lock. 10M records
  // of 50-byte names released theirs in 8-9 ms instead of 20-26 (15 CPUs).
  // (The table, on huge pages, takes 1 ms.)
  slots_ = PodArray<Slot>();
  numbered_.release();
  parallelFor(pool, workerCount_, 1, [this](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t w = first; w < last; ++w) {
      for (const Worker::ArenaBlock& block : workers_[w].arenaBlocks) {
        pages::dropWithin(block.bytes.get(), block.size);
      }
      workers_[w].arenaBlocks.clear();
      workers_[w].arenaBlocks.shrink_to_fit();
      workers_[w].arenaLeft = 0;
    }
  });
}

ConcurrentNameTable::Key ConcurrentNameTable::keyOf(std::string_view name,
                                                    std::string_view& keyed) const {
  if (!sharedPrefix_.empty() && name.starts_with(sharedPrefix_)) {
    keyed = name.substr(sharedPrefix_.size());
    Key key = keyFor(keyed, seed_);
    key.tag |= kPrefixedTag;
    return key;
  }
  keyed = name;
  Key key = keyFor(name, seed_);
  key.tag &= ~kPrefixedTag;
  return key;
}

std::uint64_t ConcurrentNameTable::hashOfSlot(const Slot& slot) const {
  return mstweight::hashOfSlot(slot, seed_, storedNameAt);
}

std::uint64_t ConcurrentNameTable::storeLongName(Worker& worker, std::string_view name) {
  const std::size_t bytes = storedNameBytes(name);
  if (bytes > worker.arenaLeft) {
    // A block never moves once written, so that other threads may read a
    // name in it at any time; a name too long for a block gets one of its own.
    const std::size_t size =
        std::max(addressSpaceLimited() ? kLimitedArenaBlock : kArenaBlock, bytes);
    worker.arenaBlocks.reserve(worker.arenaBlocks.size() + 1);
    worker.arenaBlocks.push_back({std::make_unique_for_overwrite<char[]>(size), size});
    worker.arenaNext = worker.arenaBlocks.back().bytes.get();
    worker.arenaLeft = size;
  }
  char* place = worker.arenaNext;
  storeName(place, name);
  worker.arenaNext += bytes;
  worker.arenaLeft -= bytes;
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(place));
}

std::uint32_t ConcurrentNameTable::takeId(Worker& worker) {
  if (worker.nextId == worker.endId) {
    std::uint32_t first = nextBlock_.load(std::memory_order_relaxed);
    do {
      // Ids stay below 2^32 - 1, as NameTable's do.
      if (first > 0xFFFFFFFFU - idBlock_) throw std::bad_alloc();
    } while (!nextBlock_.compare_exchange_weak(first, first + idBlock_, std::memory_order_relaxed));
    worker.nextId = first;
    worker.endId = first + idBlock_;
  }
  // Not taken yet: the caller takes it once its slot is claimed.
  return worker.nextId;
}

std::uint32_t ConcurrentNameTable::resolve(Worker& worker, std::string_view name, const Key& key,
                                           std::size_t home, bool& inserted) {
  const bool inSlot = name.size() <= kMediumNameLength;
  std::uint64_t longAddress = 0;  // of this name's copy, once made
  const std::size_t slotCount = slots_.size();
  for (std::size_t i = home;; i = nextSlot(i, slotCount)) {
    Slot& slot = slots_[i];
    std::uint32_t tag = loadTag(slot.tag);
    if (tag == 0) {
      // The copy of a long name is made before the claim, so that a claimed
      // slot is published at once (a failed claim leaves the copy unused).
      if (!inSlot && longAddress == 0) longAddress = storeLongName(worker, name);
      const std::uint32_t id = worker.nextId != worker.endId ? worker.nextId : takeId(worker);
      if (std::atomic_ref<std::uint32_t>(slot.tag).compare_exchange_strong(
              tag, kBusy, std::memory_order_acquire, std::memory_order_acquire)) {
        slot.payload = inSlot ? key.packed : longAddress;
        slot.id = id;
        ++worker.nextId;
        inserted = true;
        std::atomic_ref<std::uint32_t>(slot.tag).store(key.tag, std::memory_order_release);
        return id;
      }
      // Lost the claim: `tag` now holds what the winner wrote.
    }
    while (tag == kBusy) {
      std::this_thread::yield();
      tag = loadTag(slot.tag);
    }
    if (tag == key.tag && (inSlot ? slot.payload == key.packed
                                  : storedNameEquals(storedNameAt(slot.payload), name))) {
      return slot.id;
    }
  }
}

void ConcurrentNameTable::faultIn(ThreadPool& pool) {
  // Where nearly all the sample is numbered, few names will come here: the
  // table keeps its full size, so that names that do (a file of two kinds of
  // name) never grow it, but takes memory only where they fall. A sample that
  // misleads costs the faults in the lookups (23 ms of a 10M-record load on
  // 13 CPUs, when the table was not faulted in first).
  if (!faultInSlots_) return;
  constexpr std::size_t kPerPage = 4096 / sizeof(Slot);
  const std::size_t pages = (slots_.size() + kPerPage - 1) / kPerPage;
  volatile char* bytes = reinterpret_cast<char*>(slots_.data());
  // A huge page a block: with smaller blocks several workers fault the same
  // huge page at once, all but one of them waiting on it. The 10M-vertex
  // path's table (15 CPUs) was faulted in 1.3-1.5 ms against 2.1-12.5 with
  // 256 KiB blocks, the 50M uniform graph's in 2.5-10 ms against 4.2-24.
  parallelFor(pool, pages, hugepages::kPage / 4096,
              [bytes](std::size_t first, std::size_t last, unsigned) {
                for (std::size_t page = first; page < last; ++page) bytes[page * 4096] = 0;
              });
}

void ConcurrentNameTable::adoptionAhead(std::size_t names) {
  // Growing while one thread adopts moves the names on that thread alone:
  // 330K names adopted after a stream's first 8 MiB took 46 ms, in three
  // growths. The names the input goes on to bring grow the table later, with
  // every worker's help.
  const std::size_t slots = slotsFor(names, workerCount_);
  if (slots <= slots_.size()) return;
  slots_ = PodArray<Slot>();
  slots_ = PodArray<Slot>::zeroed(slots, hugepages::kPage);
  growAt_ = growThreshold(slots_.size());
}

void ConcurrentNameTable::adopt(std::string_view name, std::uint32_t id) {
  numbered_.settle(name);
  std::uint32_t number = 0;
  if (numbered_.numberOf(name, number)) {
    numbered_.give(number, id);
    numberedCount_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::string_view keyed;
  const Key key = keyOf(name, keyed);
  prefetchProbe(slots_.data(), slots_.size(), homeSlot(key.hash, slots_.size()));
  Adopted& pending = adopting_[adoptingCount_ % kAdoptAhead];
  if (adoptingCount_ >= kAdoptAhead) insertAdopted(pending.slot, pending.hash);
  pending = {
      Slot{keyed.size() <= kMediumNameLength ? key.packed : storeLongName(workers_[0], keyed),
           key.tag, id},
      key.hash};
  ++adoptingCount_;
}

void ConcurrentNameTable::insertAdopted(const NameSlot& slot, std::uint64_t hash) {
  std::size_t i = homeSlot(hash, slots_.size());
  while (slots_[i].tag != 0) i = nextSlot(i, slots_.size());
  slots_[i] = slot;
  if (count_.fetch_add(1, std::memory_order_relaxed) + 1 > growAt_) grow();
}

void ConcurrentNameTable::adoptionDone(std::uint32_t count) {
  // The pending names, oldest first.
  const std::size_t pending = std::min(adoptingCount_, kAdoptAhead);
  for (std::size_t k = adoptingCount_ - pending; k < adoptingCount_; ++k) {
    const Adopted& adopted = adopting_[k % kAdoptAhead];
    insertAdopted(adopted.slot, adopted.hash);
  }
  adoptingCount_ = 0;
  nextBlock_.store(count, std::memory_order_release);
}

void ConcurrentNameTable::enterBatch(Worker& worker) {
  while (true) {
    worker.inBatch.store(true, std::memory_order_seq_cst);
    if (!growing_.load(std::memory_order_seq_cst)) return;
    worker.inBatch.store(false, std::memory_order_seq_cst);
    while (growing_.load(std::memory_order_acquire)) {
      helpGrow();
      std::this_thread::yield();
    }
  }
}

void ConcurrentNameTable::helpGrow() {
  if (!moving_.load(std::memory_order_acquire)) return;
  helpers_.fetch_add(1, std::memory_order_seq_cst);
  if (moving_.load(std::memory_order_seq_cst)) moveStretches();
  helpers_.fetch_sub(1, std::memory_order_seq_cst);
}

void ConcurrentNameTable::moveStretches() {
  const Slot* old = movingFrom_.data();
  Slot* fresh = slots_.data();
  const std::size_t freshCount = slots_.size();
  while (true) {
    const std::size_t first = nextStretch_.fetch_add(kMoveStretch, std::memory_order_relaxed);
    if (first >= movingFrom_.size()) return;
    const std::size_t last = std::min(movingFrom_.size(), first + kMoveStretch);
    for (std::size_t k = first; k < last; ++k) {
      const Slot& slot = old[k];
      if (slot.tag == 0) continue;
      // Only movers touch the new table, and only its tags decide: a slot is
      // claimed by its tag and filled after. A slot seen taken is passed by
      // without a compare-and-swap: a locked instruction, which waits for the
      // stores before it to drain.
      for (std::size_t i = homeSlot(hashOfSlot(slot), freshCount);; i = nextSlot(i, freshCount)) {
        const std::atomic_ref<std::uint32_t> tag(fresh[i].tag);
        std::uint32_t empty = 0;
        if (tag.load(std::memory_order_relaxed) == 0 &&
            tag.compare_exchange_strong(empty, slot.tag, std::memory_order_relaxed)) {
          fresh[i].payload = slot.payload;
          fresh[i].id = slot.id;
          break;
        }
      }
    }
    movingFrom_.discard(first, last);
  }
}

void ConcurrentNameTable::prefetchStoredName(const Key& key, std::size_t home) {
  // A long name met before is compared with its stored copy, a cache miss
  // of its own after the slot's: with the slot's line fetched by now, the
  // copy behind a slot whose tag matches is fetched too. On 15 CPUs 10M
  // records of 50-byte names sharing a 44-byte prefix took 0.45 s instead
  // of 0.56, and 50M records of 20-40 byte URLs 1.87 s instead of 2.32.
  if (!isLongCode(lengthCodeOf(key.tag))) return;
  const std::size_t slotCount = slots_.size();
  for (std::size_t i = home, probed = 0; probed < 4; ++probed, i = nextSlot(i, slotCount)) {
    const std::uint32_t tag = loadTag(slots_[i].tag);
    if (tag == 0) return;
    if (tag == key.tag) {
      const char* stored = storedNameAt(slots_[i].payload);
      __builtin_prefetch(stored);
      __builtin_prefetch(stored + 63);
      return;
    }
  }
}

void ConcurrentNameTable::internBatch(unsigned workerIndex, const std::string_view* names,
                                      std::size_t count, std::uint32_t* ids) {
  if (count == 0) return;
  Worker& worker = workers_[workerIndex];
  numbered_.settle(names[0]);
  if (numbered_.enabled()) {
    internMixed(worker, names, count, ids);
  } else {
    internHashed(worker, names, count, ids);
  }
}

void ConcurrentNameTable::internMixed(Worker& worker, const std::string_view* names,
                                      std::size_t count, std::uint32_t* ids) {
  // The numbered names' cells are fetched first, so that their cache misses
  // overlap; the rest of the batch goes to the table.
  static_assert(kBatchSize <= 256);
  std::uint32_t numbers[kBatchSize];
  std::uint8_t hashedAt[kBatchSize];
  std::string_view hashed[kBatchSize];
  std::size_t hashedCount = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (numbered_.numberOf(names[i], numbers[i])) {
      numbered_.prefetch(numbers[i]);
    } else {
      hashedAt[hashedCount] = static_cast<std::uint8_t>(i);
      hashed[hashedCount++] = names[i];
    }
  }
  if (hashedCount == count) {
    internHashed(worker, names, count, ids);
    return;
  }
  std::size_t added = 0;
  for (std::size_t i = 0, next = 0; i < count; ++i) {
    if (next < hashedCount && hashedAt[next] == i) {
      ++next;
      continue;
    }
    const std::uint32_t held = numbered_.held(numbers[i]);
    if (held != 0) {
      ids[i] = held - 1;
      continue;
    }
    // An id is taken only for a new name, as in resolve: blocks taken for
    // nothing would spread the ids, and every later stage has a slot per id.
    bool took = false;
    ids[i] = numbered_.claim(numbers[i],
                             worker.nextId != worker.endId ? worker.nextId : takeId(worker), took);
    if (took) {
      ++worker.nextId;
      ++added;
    }
  }
  numberedCount_.fetch_add(added, std::memory_order_relaxed);
  if (hashedCount == 0) return;
  std::uint32_t hashedIds[kBatchSize];
  internHashed(worker, hashed, hashedCount, hashedIds);
  for (std::size_t k = 0; k < hashedCount; ++k) ids[hashedAt[k]] = hashedIds[k];
}

void ConcurrentNameTable::internHashed(Worker& worker, const std::string_view* names,
                                       std::size_t count, std::uint32_t* ids) {
  enterBatch(worker);
  // Hash the batch and prefetch each name's probe a few names before it is
  // resolved, so that the cache misses of successive names overlap.
  constexpr std::size_t kAhead = 24;
  Key keys[kBatchSize];
  std::string_view keyed[kBatchSize];
  std::size_t homes[kBatchSize];
  std::size_t added = 0;
  try {
    for (std::size_t i = 0; i < count + kAhead; ++i) {
      if (i < count) {
        keys[i] = keyOf(names[i], keyed[i]);
        homes[i] = homeSlot(keys[i].hash, slots_.size());
        prefetchProbe(slots_.data(), slots_.size(), homes[i]);
      }
      if (i >= kAhead / 2 && i - kAhead / 2 < count)
        prefetchStoredName(keys[i - kAhead / 2], homes[i - kAhead / 2]);
      if (i >= kAhead) {
        const std::size_t k = i - kAhead;
        bool inserted = false;
        ids[k] = resolve(worker, keyed[k], keys[k], homes[k], inserted);
        added += inserted ? 1 : 0;
      }
    }
  } catch (...) {
    count_.fetch_add(added, std::memory_order_relaxed);
    worker.inBatch.store(false, std::memory_order_seq_cst);
    throw;
  }
  // Some 64 batches weigh in the share of new names.
  worker.lookups += count;
  worker.newShare +=
      (static_cast<double>(added) / static_cast<double>(count) - worker.newShare) / 64;
  // Read inside the batch: only a thread that grows the table writes it, and
  // none does while a batch is under way.
  const std::size_t growAt = growAt_;
  worker.inBatch.store(false, std::memory_order_seq_cst);
  if (added != 0 && count_.fetch_add(added, std::memory_order_acq_rel) + added > growAt) {
    growIfDue();
  }
}

void ConcurrentNameTable::growIfDue() {
  bool expected = false;
  if (!growing_.compare_exchange_strong(expected, true, std::memory_order_seq_cst)) return;
  // Wait for every thread to leave its batch; none can enter one now.
  for (unsigned w = 0; w < workerCount_; ++w) {
    while (workers_[w].inBatch.load(std::memory_order_seq_cst)) std::this_thread::yield();
  }
  try {
    if (count_.load(std::memory_order_acquire) > growAt_) grow();
  } catch (...) {
    growing_.store(false, std::memory_order_seq_cst);
    throw;
  }
  growing_.store(false, std::memory_order_seq_cst);
}

void ConcurrentNameTable::grow() {
  // The threads waiting for the table help move the names (see helpGrow);
  // the old table goes once every one of them has left.
  GrowthHint hint{shareRead_ ? shareRead_() : 0.0, 0, 0.0};
  for (unsigned w = 0; w < workerCount_; ++w) {
    hint.lookups += workers_[w].lookups;
    hint.newShare += workers_[w].newShare / workerCount_;
  }
  const std::size_t grown = grownSlots(slots_.size(), count_.load(std::memory_order_acquire), hint);
  try {
    movingFrom_ = PodArray<Slot>::zeroed(grown, hugepages::kPage);
  } catch (const std::bad_alloc&) {
    // Under an address-space limit the two tables may not both be mapped
    // whole where their resident memory fits (the move below gives the old
    // one back as it goes): the old mapping grows instead, and its names
    // move within it, on this thread. A star of 10M leaves then answers from
    // a limit of 1.1x its peak instead of 1.6x, in 0.5 s instead of 0.35.
    const std::size_t oldCount = slots_.size();
    slots_.resize(grown);
    growAt_ = growThreshold(grown);
    growInPlace(slots_.data(), oldCount, grown,
                [this, grown](const Slot& slot) { return homeSlot(hashOfSlot(slot), grown); });
    return;
  }
  std::swap(movingFrom_, slots_);
  growAt_ = growThreshold(slots_.size());
  nextStretch_.store(0, std::memory_order_relaxed);
  moving_.store(true, std::memory_order_seq_cst);
  moveStretches();
  moving_.store(false, std::memory_order_seq_cst);
  while (helpers_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  movingFrom_ = PodArray<Slot>();
}

}  // namespace mstweight
