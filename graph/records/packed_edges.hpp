#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/records/edge.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// Records held bit-packed until they are bucketed: what the parallel build
// keeps of a piece once its names have ids. Records go in blocks of up to
// kBlockRecords; each block stores its smaller ids as offsets from the
// block's least, its larger ids as their distance from the smaller (a pair's
// ends are often close: a path's, a grid's, names met together), and its
// weights as offsets from the block's least, each field in as many bits as
// the block needs. 2147483647 takes a code of its own, so that a few such
// records do not widen every weight. 50M uniform records over 10M names then
// take 8.6 bytes a record against 12 unpacked, and a star's 6.
//
// A block's header (its record count, field widths and bases) is two words
// at its start; blocks lie back to back, so that memory behind a block that
// has been read can go back to the system.
class PackedEdges {
 public:
  static constexpr std::size_t kBlockRecords = 4096;
  // What reserve() assumes a record takes: more than most graphs' (8.6 at
  // 50M uniform records, 6 for a star), so that one reservation most often
  // holds a worker's share.
  static constexpr std::size_t kReservedBytesPerRecord = 10;

  // On small pages: the words are written and read front to back, so huge
  // pages spare few TLB misses, and where the machine has to back fresh
  // memory first (a virtual machine given free memory back), a huge page
  // costs more to fault in than its 512 small ones (see huge_pages.hpp). On
  // 15 CPUs 50M uniform records took 0.93-0.94x the time this way, 10M 0.89x
  // on memory fresh to the machine and 0.97x just after a run (medians of
  // 7-13, interleaved).
  PackedEdges() { words_.preferSmallPages(); }

  // Appends `count` records (each with its smaller id first) as
  // ceil(count / kBlockRecords) new blocks.
  void append(const Edge* edges, std::size_t count);

  [[nodiscard]] std::size_t blockCount() const { return blockStarts_.size(); }
  [[nodiscard]] std::size_t recordsIn(std::size_t block) const;
  // Unpacks a block into `into` (room for kBlockRecords); returns its count.
  std::size_t unpack(std::size_t block, Edge* into) const;

  // Gives back to the system the memory of the blocks before `block`, which
  // are not read again; called with a growing `block`.
  void discardBefore(std::size_t block);

  [[nodiscard]] std::size_t bytes() const { return words_.size() * sizeof(std::uint64_t); }

  // Makes room for about `records` records without touching it: on small
  // pages a reservation costs address space, and memory only as records
  // fill it. Workers fill their shares at one pace, so that arrays that
  // outgrow them grow at once, and each growth (a mapping, a copy, an unmap)
  // waits on the process's memory-map lock with every page fault: with
  // reservations capped at 4 MiB, each of 15 workers spent 30-50 ms of a
  // 10M-record load in those calls, in one run of two; reserved whole, 10M
  // uniform records took 0.94x the time, 50M 0.96x, a 10M-leaf star 0.90x.
  void reserve(std::size_t records) { words_.reserve(records / 8 * kReservedBytesPerRecord); }

  // Bytes the records can take before the array must grow.
  [[nodiscard]] std::size_t capacityBytes() const {
    return words_.capacity() * sizeof(std::uint64_t);
  }

  // Unmaps the spare capacity that growth or reserve() left: an
  // address-space limit counts it until the records are freed.
  void unmapSpare() { words_.unmapSpareUnits(); }

 private:
  void appendBlock(const Edge* edges, std::size_t count);

  PodArray<std::uint64_t> words_;
  std::vector<std::size_t> blockStarts_;  // the word at which each block starts
  std::size_t released_ = 0;              // words before this went back
};

}  // namespace mstweight
