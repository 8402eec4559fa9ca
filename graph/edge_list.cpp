#include "graph/edge_list.hpp"

#include <cstring>
#include <limits>

namespace mstweight {

namespace {

constexpr std::int32_t kNoEdgeWeight = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
// How far ahead of the record in hand its successors' slots are prefetched.
constexpr std::size_t kLookahead = 8;

std::uint64_t pairKey(const Edge& edge) { return (std::uint64_t{edge.first} << 32) | edge.second; }

}  // namespace

void EdgeList::compact() {
  const std::size_t count = edges_.size();
  // The table holds 32-bit positions; an array too long for them (some 50 GiB
  // of records) is left as it is.
  if (count >= kEmpty) {
    compactAt_ = std::numeric_limits<std::size_t>::max();
    return;
  }
  unsigned log2Slots = 1;
  while ((std::size_t{1} << log2Slots) < 2 * count) ++log2Slots;
  PodArray<std::uint32_t> table;
  table.assign(std::size_t{1} << log2Slots, kEmpty);
  const std::size_t mask = table.size() - 1;
  const unsigned shift = 64 - log2Slots;
  const auto home = [&](const Edge& edge) {
    return static_cast<std::size_t>(
        detail::foldedMultiply(pairKey(edge) ^ seed_.first, seed_.second) >> shift);
  };

  // From the last record back, so that the first record met of each pair is
  // the one that counts. Kept records are packed at the end of the array,
  // never below the read position; the table refers to them there.
  Edge* edges = edges_.data();
  std::size_t write = count;
  for (std::size_t i = count; i-- > 0;) {
    if (i >= kLookahead) __builtin_prefetch(&table[home(edges[i - kLookahead])]);
    const Edge edge = edges[i];
    const std::uint64_t key = pairKey(edge);
    std::size_t slot = home(edge);
    bool repeated = false;
    for (; table[slot] != kEmpty; slot = (slot + 1) & mask) {
      if (pairKey(edges[table[slot]]) == key) {
        repeated = true;
        break;
      }
    }
    if (repeated) continue;
    edges[--write] = edge;
    table[slot] = static_cast<std::uint32_t>(write);
  }
  table = PodArray<std::uint32_t>();

  std::size_t kept = 0;
  for (std::size_t i = write; i < count; ++i) {
    if (edges[i].weight != kNoEdgeWeight) edges[kept++] = edges[i];
  }
  edges_.resize(kept);
  const std::size_t growth = kept > count / 2 ? 4 : 2;
  compactAt_ = growth * kept > kFirstCompaction ? growth * kept : kFirstCompaction;
}

}  // namespace mstweight
