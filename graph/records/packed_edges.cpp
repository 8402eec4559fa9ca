#include "graph/records/packed_edges.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace mstweight {

namespace {

// Header word 0: the record count, then the three field widths, then the
// flag that the all-ones weight code stands for kNoEdgeWeight. Word 1: the
// least smaller id and the least other weight (as its 32-bit pattern).
constexpr std::uint64_t kCountMask = 0xFFFF;
constexpr unsigned kWidthA = 16;
constexpr unsigned kWidthD = 24;
constexpr unsigned kWidthW = 32;
constexpr unsigned kNoEdgeFlag = 40;
constexpr std::size_t kHeaderWords = 2;

unsigned widthOf(std::uint64_t largest) { return static_cast<unsigned>(std::bit_width(largest)); }

std::uint64_t lowBits(unsigned bits) { return (std::uint64_t{1} << bits) - 1; }

// Writes fields of up to 32 bits each, low bits first, into whole words.
class BitWriter {
 public:
  explicit BitWriter(std::uint64_t* words) : next_(words) {}
  void put(std::uint64_t value, unsigned bits) {
    pending_ |= value << filled_;
    filled_ += bits;
    if (filled_ >= 64) {
      *next_++ = pending_;
      filled_ -= 64;
      // The bits of `value` that did not fit; none if it ended the word.
      pending_ = filled_ == 0 ? 0 : value >> (bits - filled_);
    }
  }
  void finish() {
    if (filled_ != 0) *next_ = pending_;
  }

 private:
  std::uint64_t* next_;
  std::uint64_t pending_ = 0;
  unsigned filled_ = 0;
};

// Reads back what BitWriter wrote; never reads a word past the last field.
class BitReader {
 public:
  explicit BitReader(const std::uint64_t* words) : words_(words) {}
  std::uint64_t get(unsigned bits) {
    // A block of zero-width fields has no words at all.
    if (bits == 0) return 0;
    const std::size_t word = position_ >> 6;
    const unsigned offset = static_cast<unsigned>(position_ & 63);
    std::uint64_t value = words_[word] >> offset;
    if (offset + bits > 64) value |= words_[word + 1] << (64 - offset);
    position_ += bits;
    return value & lowBits(bits);
  }

 private:
  const std::uint64_t* words_;
  std::size_t position_ = 0;
};

}  // namespace

void PackedEdges::append(const Edge* edges, std::size_t count) {
  for (std::size_t at = 0; at < count; at += kBlockRecords) {
    appendBlock(edges + at, std::min(kBlockRecords, count - at));
  }
}

void PackedEdges::appendBlock(const Edge* edges, std::size_t count) {
  std::uint32_t leastA = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t mostA = 0;
  std::uint32_t mostD = 0;
  std::int64_t leastW = std::numeric_limits<std::int32_t>::max();
  std::int64_t mostW = std::numeric_limits<std::int32_t>::min();
  bool noEdge = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Edge& edge = edges[i];
    leastA = std::min(leastA, edge.first);
    mostA = std::max(mostA, edge.first);
    mostD = std::max(mostD, edge.second - edge.first);
    if (edge.weight == kNoEdgeWeight) {
      noEdge = true;
    } else {
      leastW = std::min<std::int64_t>(leastW, edge.weight);
      mostW = std::max<std::int64_t>(mostW, edge.weight);
    }
  }
  if (leastW > mostW) leastW = mostW = 0;  // every weight is kNoEdgeWeight
  // Other weights span at most 2^32 - 1 values, so the no-edge code still
  // fits in 32 bits.
  const auto weightRange = static_cast<std::uint64_t>(mostW - leastW) + (noEdge ? 1 : 0);
  const unsigned bitsA = widthOf(mostA - leastA);
  const unsigned bitsD = widthOf(mostD);
  const unsigned bitsW = widthOf(weightRange);
  const std::uint64_t noEdgeCode = lowBits(bitsW);

  const std::size_t bits = count * (bitsA + bitsD + bitsW);
  blockStarts_.push_back(words_.size());
  std::uint64_t* block = words_.grow(kHeaderWords + (bits + 63) / 64);
  block[0] = count | std::uint64_t{bitsA} << kWidthA | std::uint64_t{bitsD} << kWidthD |
             std::uint64_t{bitsW} << kWidthW | std::uint64_t{noEdge} << kNoEdgeFlag;
  block[1] = leastA | std::uint64_t{static_cast<std::uint32_t>(leastW)} << 32;
  BitWriter writer(block + kHeaderWords);
  for (std::size_t i = 0; i < count; ++i) {
    const Edge& edge = edges[i];
    writer.put(edge.first - leastA, bitsA);
    writer.put(edge.second - edge.first, bitsD);
    writer.put(edge.weight == kNoEdgeWeight ? noEdgeCode
                                            : static_cast<std::uint64_t>(edge.weight - leastW),
               bitsW);
  }
  writer.finish();
}

std::size_t PackedEdges::recordsIn(std::size_t block) const {
  return static_cast<std::size_t>(words_[blockStarts_[block]] & kCountMask);
}

std::size_t PackedEdges::unpack(std::size_t block, Edge* into) const {
  const std::uint64_t* words = words_.data() + blockStarts_[block];
  const std::uint64_t header = words[0];
  const auto count = static_cast<std::size_t>(header & kCountMask);
  const auto bitsA = static_cast<unsigned>(header >> kWidthA & 0xFFU);
  const auto bitsD = static_cast<unsigned>(header >> kWidthD & 0xFFU);
  const auto bitsW = static_cast<unsigned>(header >> kWidthW & 0xFFU);
  const bool noEdge = (header >> kNoEdgeFlag & 1U) != 0;
  const auto leastA = static_cast<std::uint32_t>(words[1]);
  const auto leastW = static_cast<std::int64_t>(static_cast<std::int32_t>(words[1] >> 32));
  const std::uint64_t noEdgeCode = noEdge ? lowBits(bitsW) : std::uint64_t{1} << 32;
  BitReader reader(words + kHeaderWords);
  for (std::size_t i = 0; i < count; ++i) {
    const auto first = static_cast<std::uint32_t>(leastA + reader.get(bitsA));
    const auto second = static_cast<std::uint32_t>(first + reader.get(bitsD));
    const std::uint64_t code = reader.get(bitsW);
    const std::int32_t weight =
        code == noEdgeCode ? kNoEdgeWeight
                           : static_cast<std::int32_t>(leastW + static_cast<std::int64_t>(code));
    into[i] = {first, second, weight};
  }
  return count;
}

void PackedEdges::discardBefore(std::size_t block) {
  const std::size_t upTo = block < blockStarts_.size() ? blockStarts_[block] : words_.size();
  released_ = words_.discard(released_, upTo);
}

}  // namespace mstweight
