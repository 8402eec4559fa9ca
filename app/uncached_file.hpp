#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/byte_source.hpp"

namespace mstweight {

// A regular file read around the page cache (O_DIRECT), for a file too large
// to stay cached beside the run: there every buffered read takes a fresh page
// for the cache and evicts an older one that is never read again. A cold
// 28.6 GB file read by 15 threads took 25.5 s with pread(2) and 13.3 s around
// the cache in reads of 4 MiB (16.3 s in reads of 1 MiB).
//
// Such reads must start and end on the device's blocks, so each thread reads
// an aligned window of the file into a buffer of its own and serves reads
// from it: a copy, which costs far less than the page cache did. A thread
// that said where it reads on (expectReadsThrough) has its next window read
// on a thread of its own while it parses this one, so that the disk need not
// wait for the parse: reading only once the last window was parsed, 15
// threads kept this disk at 1.6 to 1.75 GB/s, where it reads at 2.1.
class UncachedFile final : public PositionalSource {
 public:
  // The bytes of a window read for a large read; a small one (a piece's
  // search for its line feed) reads only the blocks it covers.
  static constexpr std::size_t kWindowBytes = std::size_t{4} << 20;
  // Reads below this are small. The readers' blocks are 64 KiB and more.
  static constexpr std::size_t kLargeReadBytes = std::size_t{64} << 10;

  // Opens the regular file of `descriptor` once more, around the cache; null
  // where the system or its file system cannot. Reads that the file system
  // then refuses go to `descriptor`, which must stay open as long as this.
  static std::unique_ptr<UncachedFile> open(int descriptor);
  UncachedFile(const UncachedFile&) = delete;
  UncachedFile& operator=(const UncachedFile&) = delete;
  ~UncachedFile() override;

  std::ptrdiff_t readAt(char* into, std::size_t capacity, std::uint64_t offset) override;
  void expectReadsThrough(std::uint64_t from, std::uint64_t end, std::uint64_t then) override;
  [[nodiscard]] bool readsAhead() const override { return true; }

 private:
  UncachedFile(int cachedDescriptor, int uncachedDescriptor);

  int cached_;
  // Closed with its last holder: a window read ahead may still be reading
  // when this file goes.
  std::shared_ptr<const int> uncached_;
  std::uint64_t serial_;              // tells this file's windows from an earlier one's
  std::atomic<bool> refused_{false};  // the file system refused such a read
};

// Whether a file of `bytes` is better read around the page cache: whether it
// and what a run holds beside it (some half of its bytes) exceed the memory
// the system has available, or the process's cgroup memory limit, so that
// its pages would be gone before another run could read them. False where
// the system does not tell.
bool outgrowsPageCache(std::uint64_t bytes);

}  // namespace mstweight
