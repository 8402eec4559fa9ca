#pragma once

namespace mstweight {

// Has the C library give every large block (a read buffer, a piece of a
// stream) its own mapping, returned to the system when freed. Where threads
// allocate and free such blocks, glibc by default raises its mapping
// threshold after the first free and then serves them from per-thread heaps,
// which keep much of what is freed: a 50M-record stream read on 15 threads
// peaked at 1.19-1.37 GiB resident that way, against 1.11-1.12 GiB with the
// blocks mapped (three runs each). Where the C library has no such setting,
// it does nothing.
void keepLargeBlocksMapped();

// While one lives, blocks of up to 32 MiB come from the C library's heaps, as
// they would by default, instead of a mapping each: for the buckets' arrays,
// allocated by every worker at once and kept to the end of the run, a
// mapping each had the workers queue on the process's memory-map lock, and
// its page faults with them (the reduce of a 10M-vertex path took 60-70 ms,
// 30 ms from the heaps; of 50M uniform records 120-170, 92). Created and
// destroyed where no other thread allocates; where the C library has no
// such setting, it does nothing.
class LargeBlocksFromHeaps {
 public:
  LargeBlocksFromHeaps();
  LargeBlocksFromHeaps(const LargeBlocksFromHeaps&) = delete;
  LargeBlocksFromHeaps& operator=(const LargeBlocksFromHeaps&) = delete;
  ~LargeBlocksFromHeaps();
};

// Has each C-library heap grow by 1 MiB more than it must each time it
// grows. A heap grows under the process's memory-map lock, which every page
// fault on another thread then waits for: with the default 128 KiB, workers
// filling their heaps at once (a bucket's arrays, a piece's staging) queued
// on it. On 10 CPUs, 1M records took 0.85x to 0.96x the time and 10M 0.94x
// to 0.99x (two interleaved runs of each), at the same peak but for up to
// 1 MiB a heap kept (4 MB more on 1M records). Where the C library has no
// such setting, it does nothing.
void padThreadHeaps();

// Under an address-space limit, has threads started from now on take less
// of it: one C library heap for all instead of one each, and 1 MiB stacks
// instead of 8. Where there is no limit, or no such setting, it does nothing.
void spareAddressSpaceForThreads();

}  // namespace mstweight
