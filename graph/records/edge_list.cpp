#include "graph/records/edge_list.hpp"

#include <cstring>
#include <limits>

namespace mstweight {

namespace {

constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
// How far ahead of the record in hand its successors' slots are prefetched.
constexpr std::size_t kLookahead = 8;

std::uint64_t pairKey(const Edge& edge) { return (std::uint64_t{edge.first} << 32) | edge.second; }

}  // namespace

std::size_t keepLastOfEachPair(Edge* edges, std::size_t count, NameHashSeed seed) {
  PodArray<std::uint32_t> table;
  return keepLastOfEachPair(edges, count, seed, table);
}

std::size_t keepLastOfEachPair(Edge* edges, std::size_t count, NameHashSeed seed,
                               PodArray<std::uint32_t>& table) {
  unsigned log2Slots = 1;
  while ((std::size_t{1} << log2Slots) < 2 * count) ++log2Slots;
  table.assign(std::size_t{1} << log2Slots, kEmpty);
  const std::size_t mask = table.size() - 1;
  const unsigned shift = 64 - log2Slots;
  const auto home = [&](const Edge& edge) {
    return static_cast<std::size_t>(
        detail::foldedMultiply(pairKey(edge) ^ seed.first, seed.second) >> shift);
  };

  // From the last record back, so that the first record met of each pair is
  // the one that counts. Kept records are packed at the end of the array,
  // never below the read position; the table refers to them there.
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
  std::memmove(edges, edges + write, (count - write) * sizeof(Edge));
  return count - write;
}

double repeatShare(const Edge* edges, std::size_t count, NameHashSeed seed,
                   PodArray<std::uint64_t>& scratch, unsigned sampleBits) {
  // The sample is the pairs whose hash has `rateBits` zero top bits. The
  // table of sampled pairs then stays in the cache.
  const unsigned kSampleBits = sampleBits;
  const unsigned kTableBits = kSampleBits + 2;
  unsigned rateBits = 0;
  while ((count >> rateBits) > (std::size_t{1} << kSampleBits)) ++rateBits;
  PodArray<std::uint64_t>& table = scratch;
  table.assign(std::size_t{1} << kTableBits, 0);
  const std::size_t mask = table.size() - 1;
  std::size_t sampled = 0;
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t key = pairKey(edges[i]);
    const std::uint64_t hash = detail::foldedMultiply(key ^ seed.first, seed.second);
    if (rateBits != 0 && hash >> (64 - rateBits) != 0) continue;
    ++sampled;
    // Ids are distinct, so key + 1 is never 0, the empty mark.
    std::size_t slot = static_cast<std::size_t>((hash << rateBits) >> (64 - kTableBits));
    while (table[slot] != 0 && table[slot] != key + 1) slot = (slot + 1) & mask;
    if (table[slot] != 0) continue;
    // A sample far larger than expected: the table is full enough, and the
    // pairs are mostly distinct.
    if (++distinct > table.size() / 2) return 0;
    table[slot] = key + 1;
  }
  if (sampled == 0) return 1;
  return 1 - static_cast<double>(distinct) / static_cast<double>(sampled);
}

void EdgeList::compact() {
  const std::size_t count = edges_.size();
  // The table holds 32-bit positions; an array too long for them (some 50 GiB
  // of records) is left as it is.
  if (count >= kEmpty) {
    compactAt_ = std::numeric_limits<std::size_t>::max();
    return;
  }
  Edge* edges = edges_.data();
  const std::size_t distinct = keepLastOfEachPair(edges, count, seed_);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < distinct; ++i) {
    if (edges[i].weight != kNoEdgeWeight) edges[kept++] = edges[i];
  }
  edges_.resize(kept);
  compactAt_ = 2 * kept > kFirstCompaction ? 2 * kept : kFirstCompaction;
}

double EdgeList::estimatedRepeatShare() const {
  PodArray<std::uint64_t> table;
  return repeatShare(edges_.data(), edges_.size(), seed_, table);
}

void EdgeList::compactIfRepeated() {
  if (estimatedRepeatShare() >= 0.5) {
    compact();
    ++compactions_;
  } else {
    compactAt_ = 2 * edges_.size();
  }
}

}  // namespace mstweight
