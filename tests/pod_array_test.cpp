#include "graph/pod_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace mstweight {
namespace {

// Values survive every move between malloc and the kernel mappings: growth
// across the huge-page threshold, growth by mremap, shrinking back below it.
TEST(PodArray, ValuesSurviveEveryKindOfReallocation) {
  PodArray<std::uint64_t> array;
  const std::size_t large = 3 * hugepages::kThreshold / sizeof(std::uint64_t);
  for (std::uint64_t i = 0; i < large; ++i) array.push_back(i * 2654435761U);
  for (std::uint64_t i = 0; i < large; i += 4099) ASSERT_EQ(array[i], i * 2654435761U);

  array.resize(100);
  array.shrinkToFit();
  for (std::uint64_t i = 0; i < 100; ++i) ASSERT_EQ(array[i], i * 2654435761U);

  PodArray<std::uint64_t> moved = std::move(array);
  EXPECT_EQ(moved.size(), 100U);
  EXPECT_EQ(moved[99], 99 * 2654435761ULL);
}

TEST(PodArray, ZeroedIsZeroSmallAndLarge) {
  for (const std::size_t count : {std::size_t{10}, hugepages::kThreshold}) {
    const PodArray<std::uint32_t> array = PodArray<std::uint32_t>::zeroed(count);
    ASSERT_EQ(array.size(), count);
    std::uint64_t sum = 0;
    for (const std::uint32_t value : array) sum += value;
    EXPECT_EQ(sum, 0U) << count;
  }
}

}  // namespace
}  // namespace mstweight
