// Arrays under an address-space limit (ulimit -v), where every mapping
// counts whether or not its pages are resident: memory given back inside an
// array must leave the address space, freeing the array must then unmap only
// what is left of it (other mappings may have taken the holes), and growth
// that cannot double must still get what it needs.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "graph/names/concurrent_name_table.hpp"
#include "memory/address_space.hpp"
#include "memory/huge_pages.hpp"
#include "memory/pod_array.hpp"
#include "support/address_limit_skip.hpp"

namespace mstweight {
namespace {

// The address space the process has mapped now.
std::uint64_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

class AddressLimit : public ::testing::Test {
 protected:
  // Limits the process to what it has mapped plus `room`.
  static void limitTo(std::uint64_t room) {
    const std::uint64_t now = mappedBytes();
    ASSERT_NE(now, 0U) << "no /proc/self/status";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    limit.rlim_cur = now + room;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  }

  void SetUp() override {
    MSTWEIGHT_SKIP_WITHOUT_ADDRESS_LIMITS();
    if (!hugepages::kMapped) GTEST_SKIP() << "no kernel mappings on this system";
    limitTo(std::uint64_t{1} << 30);
    ASSERT_TRUE(addressSpaceLimited());
  }

  void TearDown() override {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
  }
};

constexpr std::size_t kPerUnit = hugepages::kPage / sizeof(std::uint64_t);

TEST_F(AddressLimit, FreeingAnArrayLeavesWhatTookItsHoles) {
  PodArray<std::uint64_t> array = PodArray<std::uint64_t>::zeroed(4 * kPerUnit);
  for (std::size_t i = 0; i < array.size(); ++i) array[i] = i;
  array.discard(kPerUnit, 2 * kPerUnit);
  // The unit has left the address space: a mapping asked for there gets it.
  void* hole = array.data() + kPerUnit;
  void* other =
      ::mmap(hole, hugepages::kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_EQ(other, hole);
  std::memset(other, 0x5A, hugepages::kPage);
  for (std::size_t i = 0; i < array.size(); i += 4099) {
    if (i / kPerUnit != 1) {
      ASSERT_EQ(array[i], i);
    }
  }
  array = PodArray<std::uint64_t>();
  // Still mapped and intact (unmapped, reading it would end the test).
  EXPECT_EQ(static_cast<unsigned char*>(other)[hugepages::kPage - 1], 0x5A);
  ::munmap(other, hugepages::kPage);
}

TEST_F(AddressLimit, GrowthThatCannotDoubleTakesWhatItNeeds) {
  PodArray<std::uint64_t> array;
  array.grow(128 * kPerUnit);  // 256 MiB, untouched
  array.resize(array.size());
  while (array.size() < 128 * kPerUnit) array.push_back(0);
  // Doubling would take 256 MiB more; there is room for far less.
  limitTo(std::uint64_t{64} << 20);
  const std::size_t before = array.size();
  array.grow(1000)[999] = 7;
  array.push_back(8);
  EXPECT_EQ(array.size(), before + 1001);
  EXPECT_EQ(array[before + 999], 7U);
  EXPECT_EQ(array[before + 1000], 8U);
}

TEST_F(AddressLimit, UnmappedSpareUnitsLeaveTheAddressSpace) {
  PodArray<std::uint64_t> array;
  array.reserve(128 * kPerUnit);  // 256 MiB, untouched
  array.grow(kPerUnit + 1)[kPerUnit] = 7;
  limitTo(std::uint64_t{64} << 20);
  array.unmapSpareUnits();
  // What went back has room for another array of nearly the same size.
  PodArray<std::uint64_t> other = PodArray<std::uint64_t>::zeroed(120 * kPerUnit);
  other[other.size() - 1] = 8;
  EXPECT_EQ(array[kPerUnit], 7U);
}

// The grown table would take 40 MB beside the old 32; there is room for the
// 8 more that growing the old mapping takes.
TEST_F(AddressLimit, ANameTableGrowsInPlaceWhereTheGrownTableDoesNotFitBeside) {
  ConcurrentNameTable table({0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL}, 1, 1300000);
  const std::size_t slots = table.slotCount();
  ASSERT_EQ(slots * sizeof(NameSlot), 32000000U);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < slots; ++i) names.push_back("v" + std::to_string(i));
  std::vector<std::uint32_t> ids(names.size());
  std::vector<std::uint32_t> again(names.size());
  const auto internAll = [&table, &names](std::size_t first, std::size_t last,
                                          std::uint32_t* into) {
    std::string_view batch[ConcurrentNameTable::kBatchSize];
    for (std::size_t at = first; at < last; at += ConcurrentNameTable::kBatchSize) {
      const std::size_t count = std::min(ConcurrentNameTable::kBatchSize, last - at);
      for (std::size_t i = 0; i < count; ++i) batch[i] = names[at + i];
      table.internBatch(0, batch, count, into + at);
    }
  };
  const std::size_t before = slots * 4 / 5 - ConcurrentNameTable::kBatchSize;
  internAll(0, before, ids.data());
  limitTo(std::uint64_t{12} << 20);
  internAll(before, names.size(), ids.data());
  EXPECT_EQ(table.slotCount(), slots + slots / 4);
  EXPECT_EQ(table.size(), names.size());
  internAll(0, names.size(), again.data());
  EXPECT_EQ(again, ids) << "a name changed its id as the table grew";
  std::vector<bool> taken(table.idSpace());
  for (const std::uint32_t id : ids) {
    ASSERT_LT(id, taken.size());
    ASSERT_FALSE(taken[id]) << "two names share id " << id;
    taken[id] = true;
  }
}

}  // namespace
}  // namespace mstweight
