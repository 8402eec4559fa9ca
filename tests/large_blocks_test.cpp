// The C library's placement of large blocks: each in a mapping of its own
// outside a LargeBlocksFromHeaps scope, from the heaps within it, and mapped
// again once the scope ends.
#include "memory/large_blocks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace mstweight {
namespace {

TEST(LargeBlocks, MappedOutsideTheScopeAndFromTheHeapsWithin) {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
  const auto mappedBlocks = [] { return mallinfo2().hblks; };
  // Written through, so that the compiler keeps each allocation.
  const auto take = [](std::size_t bytes) {
    auto* block = static_cast<volatile char*>(std::malloc(bytes));
    block[0] = 1;
    return const_cast<char*>(block);
  };
  keepLargeBlocksMapped();
  const std::size_t before = mappedBlocks();
  char* outside = take(std::size_t{1} << 20);
  EXPECT_EQ(mappedBlocks(), before + 1);
  {
    const LargeBlocksFromHeaps scope;
    char* inside = take(std::size_t{1} << 20);
    EXPECT_EQ(mappedBlocks(), before + 1) << "a block within the scope was mapped";
    std::free(inside);
  }
  char* after = take(std::size_t{1} << 20);
  EXPECT_EQ(mappedBlocks(), before + 2) << "the scope left blocks in the heaps";
  std::free(after);
  std::free(outside);
#else
  GTEST_SKIP() << "no glibc block counts here (or the sanitizers' allocator)";
#endif
}

}  // namespace
}  // namespace mstweight
