#include "memory/large_blocks.hpp"

#if __has_include(<pthread.h>)
#include <pthread.h>
#endif

#include <cstddef>

#include "memory/address_space.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace mstweight {

namespace {

// 128 KiB, glibc's initial threshold; setting it turns off its raising.
constexpr int kMappedFrom = 128 * 1024;
// Below the 64 MiB that a thread's heap may hold at most.
constexpr int kHeapBlocksUpTo = 32 * 1024 * 1024;

}  // namespace

void keepLargeBlocksMapped() {
#ifdef M_MMAP_THRESHOLD
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);
#endif
}

LargeBlocksFromHeaps::LargeBlocksFromHeaps() {
#ifdef M_MMAP_THRESHOLD
  mallopt(M_MMAP_THRESHOLD, kHeapBlocksUpTo);
#endif
}

LargeBlocksFromHeaps::~LargeBlocksFromHeaps() { keepLargeBlocksMapped(); }

void padThreadHeaps() {
#ifdef M_TOP_PAD
  mallopt(M_TOP_PAD, 1 << 20);
#endif
}

void spareAddressSpaceForThreads() {
  if (!addressSpaceLimited()) return;
#ifdef M_ARENA_MAX
  // One heap for all: a thread's own reserves 64 MiB of address space, which
  // on 15 threads was more than the graph itself took.
  mallopt(M_ARENA_MAX, 1);
#endif
#if defined(__GLIBC__)
  // The workers' deepest frames hold a batch of names and keys, some kilobytes.
  constexpr std::size_t kWorkerStack = std::size_t{1} << 20;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    if (pthread_attr_setstacksize(&attributes, kWorkerStack) == 0) {
      pthread_setattr_default_np(&attributes);
    }
    pthread_attr_destroy(&attributes);
  }
#endif
}

}  // namespace mstweight
