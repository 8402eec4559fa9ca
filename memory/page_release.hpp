#pragma once

#include <sys/mman.h>

#include <cstddef>

namespace mstweight::pages {

// Gives the memory of [begin, begin + bytes) back to the system; `begin` and
// `bytes` are multiples of the page size, inside a private anonymous mapping.
// The range reads as zeros afterwards. Where the system has no such call the
// memory simply stays until the mapping is freed.
inline void release(void* begin, std::size_t bytes) {
#if defined(MADV_DONTNEED)
  ::madvise(begin, bytes, MADV_DONTNEED);
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace mstweight::pages
