#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/names/name_hash.hpp"
#include "graph/names/name_slot.hpp"
#include "graph/names/numbered_names.hpp"
#include "memory/pod_array.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

// Interns vertex names from several threads at once: each distinct name gets
// one 32-bit id, whichever thread meets it first. Ids come from blocks that
// each thread takes in turn, so they are dense but for the unused end of
// each thread's last block, and names one thread meets close together get
// ids close together. Every later stage has a slot per id, so a block is
// kIdBlock ids only where the names are many (or not known): for fewer, a
// sixteenth of a thread's share, and no fewer than 64 (at 170k names on 15
// threads, 4096-id blocks would leave a quarter of the ids unused). Which name gets which id
// depends on the schedule; which names share an id does not.
//
// Open addressing with linear probing over the slots of name_slot.hpp, as in
// NameTable: a name of more than 11 bytes lives in a block of its thread's
// that never moves, the slot holding its address. A slot is claimed
// by a compare-and-swap of its tag from 0 to kBusy; its payload and id are
// written and the real tag is published last, with release order, so that a
// thread that reads a real tag reads the payload and id behind it.
//
// The table is of any size, not only a power of two: a name's home slot is
// the high half of its hash times the size, and probing wraps at the end. It
// is the largest memory of a parallel load, so it is let fill to 0.8 (20 to
// 25 bytes a name) before it grows, by x1.25 once large (a grown table is
// 0.64 full) and x2 while small, where memory does not matter and fewer
// growths do. It grows at a point where no thread is inside a batch: each
// thread's batch flag tells the one that grows it when all have left, and the
// threads that wait to enter one help move the names. A batch of at most
// kBatchSize names can only overshoot the threshold by that much a thread,
// and the table is never so small that this fills it.
//
// Names that are a prefix and then a number below `numberedLimit` skip the
// table: their ids are kept by their numbers (numbered_names.hpp), with the
// prefix settled on the first of `sampleNames`, or else on the first name
// met. Where the sample names share a long prefix, a name that begins with
// it is kept by what follows: 50-byte names that share 44 bytes then live in
// their slots, as short names do, with no copy to compare elsewhere.
class ConcurrentNameTable {
 public:
  static constexpr std::size_t kBatchSize = 128;
  static constexpr std::uint32_t kIdBlock = 4096;  // the largest block

  // For `workers` threads, numbered from 0, and about `expectedNames` names
  // (0: not known).
  ConcurrentNameTable(NameHashSeed seed, unsigned workers, std::size_t expectedNames,
                      std::uint32_t numberedLimit = 0,
                      std::span<const std::string_view> sampleNames = {});
  ConcurrentNameTable(const ConcurrentNameTable&) = delete;
  ConcurrentNameTable& operator=(const ConcurrentNameTable&) = delete;
  ~ConcurrentNameTable();

  // ids[i] = the id of names[i] for each i below count (at most kBatchSize),
  // inserting those that are new. Safe to call from distinct workers at once.
  void internBatch(unsigned worker, const std::string_view* names, std::size_t count,
                   std::uint32_t* ids);

  // Inserts `name`, not yet in the table, with the id it had in an earlier
  // table; ids below `count` given so, the next new name gets id `count`.
  // Only before any batch, from one thread, after adoptionAhead; the names
  // are in once adoptionDone returns.
  void adoptionAhead(std::size_t names);
  void adopt(std::string_view name, std::uint32_t id);
  void adoptionDone(std::uint32_t count);

  // Every id handed out is below this; the ids of the unused ends of blocks
  // belong to no name. Not to be called while a batch is under way.
  [[nodiscard]] std::uint32_t idSpace() const { return nextBlock_.load(std::memory_order_acquire); }
  // Names interned; not to be called while a batch is under way.
  [[nodiscard]] std::size_t size() const {
    return count_.load(std::memory_order_acquire) + numberedCount_.load(std::memory_order_acquire);
  }
  // The table's slots; not to be called while a batch is under way.
  [[nodiscard]] std::size_t slotCount() const { return slots_.size(); }
  // Faults the table's pages in, a share on each worker, unless nearly all
  // the sample names are numbered; before any batch.
  void faultIn(ThreadPool& pool);

  // How much of the input has been read, as a share (0 where not known),
  // for the table to size its last growths by; called while it grows.
  void watchProgress(std::function<double()> shareRead) { shareRead_ = std::move(shareRead); }

  // Frees all memory, on the pool's workers; the table must not be used
  // afterwards.
  void release(ThreadPool& pool);

 private:
  // A long name's payload is its address; a tag of kBusy marks a slot being
  // written.
  using Slot = NameSlot;
  using Key = NameKey;
  // Per thread, padded to a cache line of its own: a flag that another
  // thread reads at every batch must not share a line with one that is
  // written. (Padding, not alignas: over-aligned allocation goes past the
  // allocation-failure tests' counting.)
  struct Worker {
    std::atomic<bool> inBatch{false};
    std::uint32_t nextId = 0;
    std::uint32_t endId = 0;
    char* arenaNext = nullptr;
    std::size_t arenaLeft = 0;
    struct ArenaBlock {
      std::unique_ptr<char[]> bytes;
      std::size_t size = 0;
    };
    std::vector<ArenaBlock> arenaBlocks;
    // Written inside a batch, read by the thread that grows the table.
    std::uint64_t lookups = 0;
    double newShare = 1.0;  // of its recent lookups, those that found a new name
    char padding[64];
  };

  static constexpr std::uint32_t kBusy = 14;  // no real tag ends in length code 14

  // The key of `name`, and in `keyed` what of it the slot holds: all of it,
  // or what follows the shared prefix.
  [[nodiscard]] Key keyOf(std::string_view name, std::string_view& keyed) const;
  void settleSharedPrefix(std::span<const std::string_view> sampleNames);
  // Fetches the stored copy of a long name that the home slot's line shows.
  void prefetchStoredName(const Key& key, std::size_t home);
  std::uint32_t resolve(Worker& worker, std::string_view name, const Key& key, std::size_t home,
                        bool& inserted);
  // The worker's next free id, from a new block once its own is used up.
  std::uint32_t takeId(Worker& worker);
  std::uint64_t storeLongName(Worker& worker, std::string_view name);
  [[nodiscard]] std::uint64_t hashOfSlot(const Slot& slot) const;
  void enterBatch(Worker& worker);
  // internBatch for names that are not numbered.
  void internHashed(Worker& worker, const std::string_view* names, std::size_t count,
                    std::uint32_t* ids);
  // internBatch for a batch that holds numbered names.
  void internMixed(Worker& worker, const std::string_view* names, std::size_t count,
                   std::uint32_t* ids);
  void growIfDue();
  void grow();
  // For a thread waiting while the table grows: moves stretches of the old
  // table into the new one, if there are any left.
  void helpGrow();
  void moveStretches();
  void insertAdopted(const NameSlot& slot, std::uint64_t hash);

  // Names adopted but not yet in: each one's home is fetched ahead while the
  // ones before it go in. One at a time, every adopted name was a cache miss
  // of its own, and 330K of them took 35 ms.
  struct Adopted {
    NameSlot slot;
    std::uint64_t hash;
  };
  static constexpr std::size_t kAdoptAhead = 16;
  Adopted adopting_[kAdoptAhead] = {};
  std::size_t adoptingCount_ = 0;

  NameHashSeed seed_;
  // Names that begin with the sample names' shared prefix, if it is long,
  // are keyed by what follows it, and marked by a bit of their tag that every
  // other name's has clear (a hash bit of a short or long name's, always
  // clear in a medium one's), so that such a name and the name that is only
  // its end, which hash alike, never match.
  static constexpr std::uint32_t kPrefixedTag = 0x10;
  std::string sharedPrefix_;
  PodArray<Slot> slots_;
  std::size_t growAt_ = 0;             // grown once it holds more names than this
  std::atomic<std::size_t> count_{0};  // of the names in the slots
  NumberedIds numbered_;
  std::atomic<std::size_t> numberedCount_{0};
  bool faultInSlots_ = true;
  std::uint32_t idBlock_;                    // ids a thread takes at once
  std::atomic<std::uint32_t> nextBlock_{0};  // the first id of the next free block
  std::atomic<bool> growing_{false};
  // While the table grows: the old slots, being moved in stretches of
  // kMoveStretch by the thread that grows it and those that wait. A stretch
  // is one 2 MiB page of the old table, given back once moved: a name's home
  // grows with its hash whatever the size, so its home in the grown table is
  // about its old one times the growth, the new table fills from the front as
  // the old one empties, and the two are never both whole (a 48M-record grid
  // peaked at 1.94 GB with both, against 1.61 on one CPU).
  static constexpr std::size_t kMoveStretch = (std::size_t{2} << 20) / sizeof(Slot);
  PodArray<Slot> movingFrom_;
  std::atomic<bool> moving_{false};
  std::atomic<std::size_t> nextStretch_{0};
  std::atomic<unsigned> helpers_{0};
  std::unique_ptr<Worker[]> workers_;
  unsigned workerCount_;
  std::function<double()> shareRead_;
};

}  // namespace mstweight
