#include "graph/names/concurrent_name_table.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

namespace mstweight {

namespace {

constexpr std::size_t kArenaBlock = std::size_t{1} << 20;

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

}  // namespace

ConcurrentNameTable::ConcurrentNameTable(NameHashSeed seed, unsigned workers,
                                         std::size_t expectedNames)
    : seed_(seed),
      idBlock_(idBlockFor(expectedNames, workers)),
      workers_(std::make_unique<Worker[]>(workers)),
      workerCount_(workers) {
  // Room for what every thread may add past the threshold before it grows
  // the table (see the class comment), with the table still half empty.
  const std::size_t leastNames = std::size_t{8} * workers * kBatchSize;
  const auto log2SlotsFor = [](std::size_t names) {
    unsigned log2Slots = 10;
    while ((std::size_t{1} << log2Slots) / 2 < names && log2Slots < 40) ++log2Slots;
    return log2Slots;
  };
  unsigned log2Slots = log2SlotsFor(std::max(expectedNames, leastNames));
  try {
    slots_ = PodArray<Slot>::zeroed(std::size_t{1} << log2Slots);
  } catch (const std::bad_alloc&) {
    // The guess is only a guess: with less memory, start small and grow.
    log2Slots = log2SlotsFor(leastNames);
    slots_ = PodArray<Slot>::zeroed(std::size_t{1} << log2Slots);
  }
  mask_ = slots_.size() - 1;
  shift_ = 64 - log2Slots;
  growAt_ = slots_.size() / 2;
}

ConcurrentNameTable::~ConcurrentNameTable() = default;

void ConcurrentNameTable::release() {
  slots_ = PodArray<Slot>();
  for (unsigned w = 0; w < workerCount_; ++w) {
    workers_[w].arenaBlocks.clear();
    workers_[w].arenaBlocks.shrink_to_fit();
    workers_[w].arenaLeft = 0;
  }
}

ConcurrentNameTable::Key ConcurrentNameTable::keyOf(std::string_view name) const {
  return keyFor(name, seed_);
}

std::uint64_t ConcurrentNameTable::hashOfSlot(const Slot& slot) const {
  return mstweight::hashOfSlot(slot, seed_, storedNameAt);
}

std::uint64_t ConcurrentNameTable::storeLongName(Worker& worker, std::string_view name) {
  const std::size_t bytes = storedNameBytes(name);
  if (bytes > worker.arenaLeft) {
    // A block never moves once written, so that other threads may read a
    // name in it at any time; a name too long for a block gets one of its own.
    const std::size_t size = std::max(kArenaBlock, bytes);
    worker.arenaBlocks.reserve(worker.arenaBlocks.size() + 1);
    worker.arenaBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    worker.arenaNext = worker.arenaBlocks.back().get();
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
                                           bool& inserted) {
  const bool inSlot = name.size() <= kMediumNameLength;
  std::uint64_t longAddress = 0;  // of this name's copy, once made
  for (std::size_t i = static_cast<std::size_t>(key.hash >> shift_);; i = (i + 1) & mask_) {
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

void ConcurrentNameTable::adopt(std::string_view name, std::uint32_t id) {
  const Key key = keyOf(name);
  std::size_t i = static_cast<std::size_t>(key.hash >> shift_);
  while (slots_[i].tag != 0) i = (i + 1) & mask_;
  slots_[i] = Slot{name.size() <= kMediumNameLength ? key.packed : storeLongName(workers_[0], name),
                   key.tag, id};
  if (count_.fetch_add(1, std::memory_order_relaxed) + 1 > growAt_) grow();
}

void ConcurrentNameTable::adoptionDone(std::uint32_t count) {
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
  while (true) {
    const std::size_t first = nextStretch_.fetch_add(kMoveStretch, std::memory_order_relaxed);
    if (first >= movingFrom_.size()) return;
    const std::size_t last = std::min(movingFrom_.size(), first + kMoveStretch);
    for (std::size_t k = first; k < last; ++k) {
      const Slot& slot = old[k];
      if (slot.tag == 0) continue;
      // Only movers touch the new table, and only its tags decide: a slot is
      // claimed by its tag and filled after.
      for (std::size_t i = static_cast<std::size_t>(hashOfSlot(slot) >> shift_);;
           i = (i + 1) & mask_) {
        std::uint32_t empty = 0;
        if (std::atomic_ref<std::uint32_t>(fresh[i].tag)
                .compare_exchange_strong(empty, slot.tag, std::memory_order_relaxed)) {
          fresh[i].payload = slot.payload;
          fresh[i].id = slot.id;
          break;
        }
      }
    }
    movingFrom_.discard(first, last);
  }
}

void ConcurrentNameTable::internBatch(unsigned workerIndex, const std::string_view* names,
                                      std::size_t count, std::uint32_t* ids) {
  Worker& worker = workers_[workerIndex];
  enterBatch(worker);
  // Hash the batch and prefetch each home slot a few names before it is
  // resolved, so that the cache misses of successive names overlap.
  constexpr std::size_t kAhead = 16;
  Key keys[kBatchSize];
  std::size_t added = 0;
  try {
    for (std::size_t i = 0; i < count + kAhead; ++i) {
      if (i < count) {
        keys[i] = keyOf(names[i]);
        __builtin_prefetch(&slots_[static_cast<std::size_t>(keys[i].hash >> shift_)]);
      }
      if (i >= kAhead) {
        bool inserted = false;
        ids[i - kAhead] = resolve(worker, names[i - kAhead], keys[i - kAhead], inserted);
        added += inserted ? 1 : 0;
      }
    }
  } catch (...) {
    count_.fetch_add(added, std::memory_order_relaxed);
    worker.inBatch.store(false, std::memory_order_seq_cst);
    throw;
  }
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
  movingFrom_ = PodArray<Slot>::zeroed(slots_.size() * 2);
  std::swap(movingFrom_, slots_);
  mask_ = slots_.size() - 1;
  --shift_;
  growAt_ = slots_.size() / 2;
  nextStretch_.store(0, std::memory_order_relaxed);
  moving_.store(true, std::memory_order_seq_cst);
  moveStretches();
  moving_.store(false, std::memory_order_seq_cst);
  while (helpers_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  movingFrom_ = PodArray<Slot>();
}

}  // namespace mstweight
