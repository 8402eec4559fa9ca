#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "app/whitespace_mask.hpp"

namespace mstweight {

// The tokens of a stretch of bytes, found from 64-byte whitespace masks: token
// starts are the non-whitespace bytes after whitespace, token ends the
// whitespace bytes after non-whitespace. Positions come from clearing the
// lowest set bit, so finding one never waits for the bytes of the one before:
// the reader benchmark went from 1.14 to 1.27 GiB/s (weights 1..1000) and
// from 0.88 to 1.10 GiB/s (-10^6..10^6) against a byte walk per record.
class TokenBounds {
 public:
  // Longest stretch tokenized at once; its positions stay in L1.
  static constexpr std::size_t kMaxStretch = 4096;
  // Bytes after `limit` that find reads: whole blocks are loaded.
  static constexpr std::size_t kOverread = kMaskBlock - 1;

  // Tokenizes [from, limit), taking the byte before `from` as whitespace.
  // Only tokens whose end lies before `limit` count as complete: one that runs
  // up to `limit` may go on after it.
  void find(const char* from, const char* limit) {
    const auto length = static_cast<std::size_t>(limit - from);
    std::uint32_t* startOut = starts_;
    std::uint32_t* endOut = ends_;
    std::uint64_t before = 1;  // bit 0: the byte before the block is whitespace
    for (std::size_t offset = 0; offset < length; offset += kMaskBlock) {
      const std::uint64_t ws = whitespaceMask(from + offset);
      const std::uint64_t afterWs = (ws << 1) | before;
      before = ws >> 63;
      std::uint64_t startBits = ~ws & afterWs;
      std::uint64_t endBits = ws & ~afterWs;
      if (length - offset < kMaskBlock) {
        const std::uint64_t inside = (std::uint64_t{1} << (length - offset)) - 1;
        startBits &= inside;
        endBits &= inside;
      }
      startOut = append(startOut, startBits, offset);
      endOut = append(endOut, endBits, offset);
    }
    complete_ = static_cast<std::size_t>(endOut - ends_);
  }

  std::size_t complete() const { return complete_; }
  std::uint32_t start(std::size_t token) const { return starts_[token]; }
  std::uint32_t end(std::size_t token) const { return ends_[token]; }

 private:
  // Starts and ends in lists of their own are two independent chains of bit
  // clears; one list of alternating bounds measured 7% slower, and writing a
  // dozen positions before testing the count 10% slower.
  static std::uint32_t* append(std::uint32_t* out, std::uint64_t bits, std::size_t offset) {
    while (bits != 0) {
      *out++ =
          static_cast<std::uint32_t>(offset) + static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
    return out;
  }

  // A token start at most every other byte.
  static constexpr std::size_t kMaxTokens = kMaxStretch / 2 + 1;
  std::uint32_t starts_[kMaxTokens];
  std::uint32_t ends_[kMaxTokens];
  std::size_t complete_ = 0;
};

}  // namespace mstweight
