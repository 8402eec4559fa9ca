// Packed records must unpack to exactly what went in, block by block, at
// every field width the packing can choose: the widths come from each
// block's own ranges, so a wrong base, a field that straddles a word, or the
// no-edge code meeting a real weight shows as a changed record.
#include "graph/records/packed_edges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "graph/records/edge.hpp"

namespace mstweight {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kLastId = std::numeric_limits<std::uint32_t>::max();

struct Case {
  std::string label;
  std::vector<Edge> records;
};

// Smaller ids in [firstLeast, firstLeast + idSpread], the larger at most
// `farthest` past the smaller (0: anywhere above it).
std::vector<Edge> randomRecords(std::size_t count, std::uint32_t firstLeast, std::uint32_t idSpread,
                                std::uint32_t farthest, std::int64_t leastWeight,
                                std::uint64_t weightSpread, int noEdgeOneIn,
                                std::mt19937_64& random) {
  std::vector<Edge> records;
  for (std::size_t i = 0; i < count; ++i) {
    const auto a = static_cast<std::uint32_t>(firstLeast + random() % (idSpread + 1ULL));
    const std::uint64_t room = farthest != 0 ? farthest : kLastId - a;
    const auto b = static_cast<std::uint32_t>(a + 1 + random() % room);
    auto weight =
        static_cast<std::int32_t>(leastWeight + static_cast<std::int64_t>(random() % weightSpread));
    if (noEdgeOneIn != 0 && random() % noEdgeOneIn == 0) weight = kNoEdgeWeight;
    records.push_back({a, b, weight});
  }
  return records;
}

std::vector<Case> cases() {
  std::mt19937_64 random(5);
  std::vector<Case> all;
  all.push_back({"one record", {{3, 4, -7}}});
  all.push_back({"every field of zero width", std::vector<Edge>(5000, Edge{9, 10, 42})});
  all.push_back({"only the no-edge weight", std::vector<Edge>(300, Edge{0, 1, kNoEdgeWeight})});
  all.push_back({"the widest weights, no-edge among them",
                 {{0, 1, kMin}, {0, kLastId, kNoEdgeWeight}, {1, 2, kNoEdgeWeight - 1}}});
  all.push_back({"the widest weights, no no-edge", {{5, 6, kMin}, {5, 7, kNoEdgeWeight - 1}}});
  all.push_back({"ids at the top of the range", {{kLastId - 1, kLastId, 0}, {0, kLastId, 1}}});
  // Several blocks, the last one partial, with every width from a few bits
  // to 32 so that fields straddle words at every offset.
  all.push_back({"narrow fields over blocks",
                 randomRecords(2 * PackedEdges::kBlockRecords + 17, 1000, 3, 2, -2, 5, 0, random)});
  all.push_back(
      {"wide fields over blocks", randomRecords(3 * PackedEdges::kBlockRecords + 1, 0, kLastId - 1,
                                                0, kMin, std::uint64_t{1} << 32, 0, random)});
  all.push_back(
      {"mixed widths and no-edge records", randomRecords(PackedEdges::kBlockRecords + 500, 70000,
                                                         123456, 0, -1000000, 2000001, 7, random)});
  return all;
}

TEST(PackedEdges, UnpacksWhatWasAppended) {
  for (const Case& c : cases()) {
    for (const std::size_t stretch : {std::size_t{1}, std::size_t{1000}, c.records.size()}) {
      const std::string label = c.label + ", appended " + std::to_string(stretch) + " at a time";
      PackedEdges packed;
      for (std::size_t at = 0; at < c.records.size(); at += stretch) {
        packed.append(c.records.data() + at, std::min(stretch, c.records.size() - at));
      }
      std::vector<Edge> block(PackedEdges::kBlockRecords);
      std::size_t next = 0;
      for (std::size_t b = 0; b < packed.blockCount(); ++b) {
        const std::size_t count = packed.unpack(b, block.data());
        ASSERT_EQ(count, packed.recordsIn(b)) << label;
        ASSERT_LE(next + count, c.records.size()) << label;
        for (std::size_t i = 0; i < count; ++i, ++next) {
          const Edge& want = c.records[next];
          ASSERT_EQ(block[i].first, want.first) << label << ", record " << next;
          ASSERT_EQ(block[i].second, want.second) << label << ", record " << next;
          ASSERT_EQ(block[i].weight, want.weight) << label << ", record " << next;
        }
      }
      EXPECT_EQ(next, c.records.size()) << label;
    }
  }
}

// Close ends and few weights take far fewer bits than the 12 bytes of an
// unpacked record; memory given back behind a block leaves the rest whole.
TEST(PackedEdges, PacksNarrowAndGivesBackBehindABlock) {
  std::mt19937_64 random(9);
  const std::vector<Edge> path = randomRecords(2'000'000, 0, 4000, 50, 0, 1000, 0, random);
  PackedEdges packed;
  packed.append(path.data(), path.size());
  EXPECT_LT(packed.bytes(), path.size() * 6);
  const std::size_t keptFrom = packed.blockCount() - 3;
  packed.discardBefore(keptFrom);
  std::vector<Edge> block(PackedEdges::kBlockRecords);
  std::size_t next = keptFrom * PackedEdges::kBlockRecords;
  for (std::size_t b = keptFrom; b < packed.blockCount(); ++b) {
    const std::size_t count = packed.unpack(b, block.data());
    for (std::size_t i = 0; i < count; ++i, ++next) {
      ASSERT_EQ(block[i].first, path[next].first);
      ASSERT_EQ(block[i].second, path[next].second);
      ASSERT_EQ(block[i].weight, path[next].weight);
    }
  }
  EXPECT_EQ(next, path.size());
}

// A worker's reservation is its share of the input: records that pack as
// the reservation assumes fill it without the array growing, whatever its
// size (workers that outgrow theirs at once queue on the kernel's lock).
TEST(PackedEdges, ReservationHoldsItsRecordsWithoutGrowing) {
  std::mt19937_64 random(5);
  // 24-bit smaller ids, 16-bit distances, 24-bit weights: 8 bytes a record.
  const std::vector<Edge> records =
      randomRecords(1'500'000, 0, (1U << 24) - 1, 1U << 16, 0, std::uint64_t{1} << 24, 0, random);
  PackedEdges packed;
  packed.reserve(records.size());
  const std::size_t reserved = packed.capacityBytes();
  EXPECT_GE(reserved, records.size() / 8 * PackedEdges::kReservedBytesPerRecord * 8);
  packed.append(records.data(), records.size());
  EXPECT_LE(packed.bytes(), reserved);
  EXPECT_EQ(packed.capacityBytes(), reserved);
}

// Reserved room is only a start: records past it grow the array across the
// huge-page threshold, and its spare units unmapped afterwards take none of
// them.
TEST(PackedEdges, GrowsPastItsReservationAndKeepsEverythingOnceTrimmed) {
  std::mt19937_64 random(11);
  const std::vector<Edge> records =
      randomRecords(3'000'000, 0, kLastId - 1, 0, kMin, std::uint64_t{1} << 32, 0, random);
  for (const std::size_t reserved : {std::size_t{1000}, std::size_t{1} << 20}) {
    PackedEdges packed;
    packed.reserve(reserved);
    for (std::size_t at = 0; at < records.size(); at += 100'000) {
      packed.append(records.data() + at, std::min<std::size_t>(100'000, records.size() - at));
    }
    packed.unmapSpare();
    std::vector<Edge> block(PackedEdges::kBlockRecords);
    std::size_t next = 0;
    for (std::size_t b = 0; b < packed.blockCount(); ++b) {
      const std::size_t count = packed.unpack(b, block.data());
      for (std::size_t i = 0; i < count; ++i, ++next) {
        ASSERT_EQ(block[i].first, records[next].first) << reserved;
        ASSERT_EQ(block[i].second, records[next].second) << reserved;
        ASSERT_EQ(block[i].weight, records[next].weight) << reserved;
      }
    }
    EXPECT_EQ(next, records.size()) << reserved;
  }
}

}  // namespace
}  // namespace mstweight
