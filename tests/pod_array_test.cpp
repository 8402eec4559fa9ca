#include "memory/pod_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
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

// The kernel's flags for the mapping that holds `address` (the two-letter
// codes of /proc/self/smaps), or "" where that cannot be read.
std::string mappingFlags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line + " ";
    }
  }
  return "";
}

// An array that prefers small pages keeps to them as it grows: from malloc
// onto its first mapping, by mremap, and after a move.
TEST(PodArray, SmallPagesOnceAskedThroughGrowth) {
  if (!hugepages::kMapped) GTEST_SKIP() << "no kernel mappings on this system";
  const std::size_t large = hugepages::kThreshold / sizeof(std::uint64_t);
  // Where the hint a large array takes does not show (no readable smaps, a
  // kernel without huge pages, an emulator that drops madvise), neither can
  // the one this test is about.
  const PodArray<std::uint64_t> hinted = PodArray<std::uint64_t>::zeroed(large);
  if (mappingFlags(hinted.data()).find(" hg ") == std::string::npos) {
    GTEST_SKIP() << "no huge-page hints in /proc/self/smaps here";
  }
  PodArray<std::uint64_t> array;
  array.preferSmallPages();
  for (const std::size_t count : {2 * large, 9 * large}) {
    while (array.size() < count) array.push_back(array.size());
    const std::string flags = mappingFlags(array.data());
    EXPECT_NE(flags.find(" nh "), std::string::npos) << count << ": " << flags;
    EXPECT_EQ(flags.find(" hg "), std::string::npos) << count << ": " << flags;
  }
  PodArray<std::uint64_t> moved = std::move(array);
  moved.grow(8 * large);
  EXPECT_NE(mappingFlags(moved.data()).find(" nh "), std::string::npos);
  EXPECT_EQ(moved[large], large);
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
