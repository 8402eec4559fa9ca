#include "memory/large_blocks.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace mstweight {

void keepLargeBlocksMapped() {
#ifdef M_MMAP_THRESHOLD
  // 128 KiB, glibc's initial threshold; setting it turns off its raising.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace mstweight
