#include "memory/pod_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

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

bool onHugePageBoundary(const void* data) {
  return reinterpret_cast<std::uintptr_t>(data) % hugepages::kPage == 0;
}

// Only an array that starts on a 2 MiB boundary can be all huge pages; the
// kernel need not hand out such addresses by itself, on creation or when
// growth moves the mapping. Other mappings in between break up the address
// space, so that growth cannot always extend in place.
TEST(PodArray, LargeArraysStayOnHugePageBoundaries) {
  if (!hugepages::kMapped) GTEST_SKIP() << "no kernel mappings on this system";
  const std::size_t large = hugepages::kThreshold / sizeof(std::uint64_t);
  PodArray<std::uint64_t> zeroed = PodArray<std::uint64_t>::zeroed(large + 1);
  EXPECT_TRUE(onHugePageBoundary(zeroed.data()));

  PodArray<std::uint64_t> grown;
  std::vector<PodArray<std::uint64_t>> neighbours;
  for (std::uint64_t i = 0; i < 8 * large; ++i) {
    grown.push_back(i ^ 0x5555);
    if (grown.size() > large && (grown.size() & (grown.size() - 1)) == 0) {
      ASSERT_TRUE(onHugePageBoundary(grown.data())) << grown.size();
      neighbours.push_back(PodArray<std::uint64_t>::zeroed(large + 3));
      ASSERT_TRUE(onHugePageBoundary(neighbours.back().data()));
    }
  }
  EXPECT_TRUE(onHugePageBoundary(grown.data()));
  grown.grow(3 * large);
  EXPECT_TRUE(onHugePageBoundary(grown.data()));
  grown.resize(2 * large + 5);
  grown.shrinkToFit();
  EXPECT_TRUE(onHugePageBoundary(grown.data()));
  for (std::uint64_t i = 0; i < 2 * large + 5; ++i) ASSERT_EQ(grown[i], i ^ 0x5555) << i;
}

// Room reserved and then unmapped past the last value: the values stay
// where they are (no copy, and a mapped array stays mapped, however small),
// and the array grows again afterwards.
TEST(PodArray, SpareUnitsUnmapInPlace) {
  const std::size_t unit = hugepages::kPage / sizeof(std::uint64_t);
  for (const std::size_t count : {std::size_t{5}, 3 * unit + 7}) {
    PodArray<std::uint64_t> array;
    array.reserve(16 * unit);
    for (std::uint64_t i = 0; i < count; ++i) array.push_back(i * 40503U);
    const std::uint64_t* before = array.data();
    array.unmapSpareUnits();
    EXPECT_EQ(array.data(), before) << count;
    for (std::uint64_t i = count; i < count + 5 * unit; ++i) array.push_back(i * 40503U);
    for (std::uint64_t i = 0; i < array.size(); i += 997) ASSERT_EQ(array[i], i * 40503U) << i;
  }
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
