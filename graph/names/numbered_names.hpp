#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "memory/pod_array.hpp"

namespace mstweight {

// `name` without the decimal digits it ends in: "v" of "v17", "" of "17".
inline std::string_view prefixBeforeNumber(std::string_view name) {
  std::size_t end = name.size();
  while (end != 0 && static_cast<unsigned char>(name[end - 1]) - unsigned{'0'} <= 9) --end;
  return name.substr(0, end);
}

// Whether `name` is `prefix` and then a number below `limit`, written in
// the one way the numbers are: in `width` digits, leading zeros and all
// ("v007" for width 3), or, for width 0, in the one way a number is written
// (no sign, no leading zero but in "0"). If so, `number` is that number. So
// two names numbered alike are the same name exactly when their numbers are
// equal: with width 0, "v7" is 7, and "v07", "v+7" and "v 7" are not numbered
// at all.
inline bool numberAfterPrefix(std::string_view name, std::string_view prefix, std::size_t width,
                              std::uint32_t limit, std::uint32_t& number) {
  constexpr std::size_t kMostDigits = 10;  // 4294967295
  if (name.size() <= prefix.size() || name.size() - prefix.size() > kMostDigits) return false;
  if (width != 0 && name.size() - prefix.size() != width) return false;
  // The digits first, the prefix last: most names that are not numbered
  // end in something else, and a long prefix costs most to compare.
  const std::string_view digits = name.substr(prefix.size());
  if (width == 0 && digits[0] == '0' && digits.size() != 1) return false;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return false;
    value = value * 10 + digit;
  }
  if (value >= limit) return false;
  // Byte by byte where short: a call to memcmp for the usual prefix of a
  // byte or none took a tenth of a 10M-record load's samples.
  constexpr std::size_t kShortPrefix = 8;
  if (prefix.size() > kShortPrefix) {
    if (!name.starts_with(prefix)) return false;
  } else {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (name[i] != prefix[i]) return false;
    }
  }
  number = static_cast<std::uint32_t>(value);
  return true;
}

// The ids of the names that are one prefix and then a number, as the
// vertices of most edge lists are named ("17", "v17", "user0017"), in an array
// indexed by the number: a name's id is one 4-byte read, where a hashed name
// takes a hash, a probe of up to three cache lines of 16-byte slots and a
// comparison. The 50M-record uniform graph (names "v0" to "v9999999") on 15
// CPUs loaded in 0.30 s instead of 0.59, its ids in 40 MB instead of a
// 215 MiB table. The prefix and the numbers' width are the first name's,
// settled once before any name is looked up; every other name is hashed as
// before.
//
// The array spans the numbers below a limit and takes memory only where
// numbers fall (its pages are faulted in as they are first written): 4
// bytes a number for numbers that lie close together, and up to 4 bytes
// for every number below the limit where they are spread thinly over it.
//
// A cell holds the id plus one, 0 while the number has none; it is claimed
// by a compare-and-swap from 0, so that two threads meeting a new name at
// once agree on one id.
class NumberedIds {
 public:
  NumberedIds() = default;  // numbers none: every name is hashed
  // For numbers below `limit`; none where the memory cannot be had.
  explicit NumberedIds(std::uint32_t limit) {
    if (limit == 0) return;
    try {
      cells_ = PodArray<std::uint32_t>::zeroed(limit);
    } catch (const std::bad_alloc&) {
      return;
    }
    limit_ = limit;
  }

  // Settles the prefix and the width on `name`'s, if none are settled yet.
  // Where `name` itself is not numbered so, no name is. Safe from several threads;
  // every later call returns at once.
  void settle(std::string_view name) {
    if (limit_ == 0 || settled_.load(std::memory_order_acquire)) return;
    const std::lock_guard lock(settling_);
    if (settled_.load(std::memory_order_relaxed)) return;
    const std::string_view prefix = prefixBeforeNumber(name);
    const std::size_t digits = name.size() - prefix.size();
    // A number with a leading zero is padded to its width: "v007".
    const std::size_t width = digits > 1 && name[prefix.size()] == '0' ? digits : 0;
    std::uint32_t number = 0;
    if (numberAfterPrefix(name, prefix, width, limit_, number)) {
      prefix_.assign(prefix);
      width_ = width;
      enabled_ = true;
    }
    settled_.store(true, std::memory_order_release);
  }

  // Whether names are numbered; decided by settle. Before it, false.
  [[nodiscard]] bool enabled() const { return enabled_; }

  // Whether `name` is numbered, and its number. After settle.
  bool numberOf(std::string_view name, std::uint32_t& number) const {
    return enabled_ && numberAfterPrefix(name, prefix_, width_, limit_, number);
  }

  void prefetch(std::uint32_t number) const { __builtin_prefetch(&cells_[number]); }

  // The id of `number` plus one, or 0 while it has none.
  [[nodiscard]] std::uint32_t held(std::uint32_t number) {
    return std::atomic_ref<std::uint32_t>(cells_[number]).load(std::memory_order_relaxed);
  }

  // The id of `number`, which had none when looked at: `fresh`, which it then
  // takes (`took`), unless another thread gave it one first.
  std::uint32_t claim(std::uint32_t number, std::uint32_t fresh, bool& took) {
    std::uint32_t held = 0;
    took = std::atomic_ref<std::uint32_t>(cells_[number])
               .compare_exchange_strong(held, fresh + 1, std::memory_order_relaxed);
    return took ? fresh : held - 1;
  }

  // Gives `number` the id `id`; from one thread, before any claim.
  void give(std::uint32_t number, std::uint32_t id) { cells_[number] = id + 1; }

  // Frees the array; no name is numbered afterwards. Before any name is
  // looked up, or once none will be.
  void release() {
    cells_ = PodArray<std::uint32_t>();
    enabled_ = false;
  }

 private:
  PodArray<std::uint32_t> cells_;
  std::uint32_t limit_ = 0;
  std::string prefix_;
  std::size_t width_ = 0;  // of every number, or 0 for numbers written without padding
  bool enabled_ = false;   // written once, before settled_
  std::atomic<bool> settled_{false};
  std::mutex settling_;
};

}  // namespace mstweight
