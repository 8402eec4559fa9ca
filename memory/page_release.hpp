#pragma once

#include <sys/mman.h>

#include <cstddef>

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

}  // namespace mstweight::pages
