// Dropping the pages within a block about to be freed: only whole pages
// inside it, never a byte of its first or last partial page.
#include "memory/page_release.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mstweight {
namespace {

TEST(PageRelease, DropWithinKeepsThePartialPagesAtEitherEnd) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // A block that starts and ends inside pages: from 100 bytes into a page to
  // 100 bytes into the fifth page after it.
  const std::size_t span = 6 * page;
  auto storage = std::make_unique<char[]>(span + page);
  const auto base = reinterpret_cast<std::uintptr_t>(storage.get());
  char* pageStart = storage.get() + ((page - base % page) % page);
  char* block = pageStart + 100;
  const std::size_t size = 5 * page;
  for (std::size_t i = 0; i < size; ++i) block[i] = 7;
  pages::dropWithin(block, size);
  // The 100-byte ends outside whole pages hold what was written; the whole
  // pages between read as zero, dropped (but under an address-space limit,
  // where nothing is dropped).
  const std::size_t head = page - 100;
  for (std::size_t i = 0; i < head; ++i) ASSERT_EQ(block[i], 7) << "byte " << i;
  for (std::size_t i = head + 4 * page; i < size; ++i) ASSERT_EQ(block[i], 7) << "byte " << i;
  const char dropped = addressSpaceLimited() ? 7 : 0;
  for (std::size_t i = head; i < head + 4 * page; ++i) ASSERT_EQ(block[i], dropped) << "byte " << i;
}

}  // namespace
}  // namespace mstweight
