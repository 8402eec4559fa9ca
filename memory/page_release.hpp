#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "memory/address_space.hpp"

namespace mstweight::pages {

// Gives the memory of [begin, begin + bytes) back to the system; `begin` and
// `bytes` are multiples of the page size, inside a private anonymous mapping,
// and the range is not touched again (unmapping the whole mapping later is
// fine). Under an address-space limit the range is unmapped, so that it
// leaves the address space as well; otherwise its pages are dropped and the
// mapping stays whole, which takes no lock that page faults elsewhere in the
// process wait for. Where the system has neither call the memory simply
// stays until the mapping is freed.
inline void release(void* begin, std::size_t bytes) {
  if (addressSpaceLimited()) {
    ::munmap(begin, bytes);
    return;
  }
#if defined(MADV_DONTNEED)
  ::madvise(begin, bytes, MADV_DONTNEED);
#endif
}

// Drops the pages that lie wholly within [begin, begin + bytes), a block
// from the C library that is about to be freed, so that the thread calling
// this frees them, under no lock that other threads' frees wait for: freeing
// the mapping after has little left to do. Does nothing under an
// address-space limit, where the block may lie in a heap that must not be
// unmapped.
inline void dropWithin(void* begin, std::size_t bytes) {
  if (addressSpaceLimited()) return;
#if defined(MADV_DONTNEED) && defined(_SC_PAGESIZE)
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t from = (first + page - 1) / page * page;
  const std::uintptr_t to = (first + bytes) / page * page;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): page bounds inside the block
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#endif
}

}  // namespace mstweight::pages
