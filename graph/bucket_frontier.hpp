#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace mstweight {

// A lazy frontier for Prim's algorithm: entries (key, vertex) are only ever
// inserted, a vertex once per improvement of its key, and the caller skips
// the entries of vertices already taken when they come out. Keys are
// unsigned, in the order of the weights (see `orderedKey`).
//
// The keys are spread over buckets by their distance from a low key,
// `shift` bits dropped, so that the expected range fills at most
// `bucketCount` buckets; a bitmap over the buckets finds the lowest one that
// is not empty. When no bits are dropped a bucket holds one key and is
// popped straight from its end, in any order of insertion. Otherwise the
// lowest bucket is opened: its entries move into a small binary heap, which
// then also takes every entry at or below the opened bucket until it drains,
// so each entry moves once. Bucket 0 holds the keys below the expected range
// and the last bucket those above it; both are always opened, so a wrong
// estimate of the range costs time, never order.
//
// Prim's extracted keys are not monotone (a new neighbour may be lighter
// than every queued key), so, unlike a radix heap, no bucket is ever closed
// to insertion.
class BucketFrontier {
 public:
  struct Entry {
    std::uint32_t key;
    std::uint32_t vertex;
  };

  static constexpr std::uint32_t kMaxBucketBits = 16;

  // The unsigned key that orders as `weight` does.
  static constexpr std::uint32_t orderedKey(std::int32_t weight) {
    return static_cast<std::uint32_t>(weight) ^ 0x80000000U;
  }
  static constexpr std::int32_t weightOf(std::uint32_t key) {
    return static_cast<std::int32_t>(key ^ 0x80000000U);
  }

  // Expects keys from `low` to `high` (a guess: any key is accepted), in at
  // most 2^bucketBits buckets (bucketBits from 2 to kMaxBucketBits).
  BucketFrontier(std::uint32_t low, std::uint32_t high, std::uint32_t bucketBits)
      : low_(low), lastBucket_((std::size_t{1} << bucketBits) - 1) {
    // Buckets 1 .. lastBucket_ - 1 are the range itself.
    const std::uint64_t span = std::uint64_t{high} - low + 1;
    while ((span - 1) >> shift_ >= lastBucket_ - 1) ++shift_;
    buckets_.resize(lastBucket_ + 1);
    words_.assign((lastBucket_ + 1 + 63) / 64, 0);
    summary_.assign((words_.size() + 63) / 64, 0);
  }

  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }

  // A key no greater than every queued key, cheap to read: once a pushed
  // key falls below it, that entry is the next to come out.
  [[nodiscard]] std::uint32_t lowerBound() const {
    if (!heap_.empty()) return heap_.front().key;
    if (size_ == 0) return std::numeric_limits<std::uint32_t>::max();
    return bucketFloor(lowestBucket());
  }

  void push(Entry entry) {
    ++size_;
    const std::size_t bucket = bucketOf(entry.key);
    if (!heap_.empty() && bucket <= openBucket_) {
      heapPush(entry);
      return;
    }
    if (buckets_[bucket].empty()) mark(bucket);
    buckets_[bucket].push_back(entry);
  }

  // Takes out an entry of least key. Not on an empty frontier.
  Entry pop() {
    --size_;
    if (!heap_.empty()) return heapPop();
    const std::size_t bucket = lowestBucket();
    std::vector<Entry>& entries = buckets_[bucket];
    if (!isExact(bucket)) return open(bucket);
    const Entry entry = entries.back();
    entries.pop_back();
    if (entries.empty()) unmark(bucket);
    return entry;
  }

  // Calls `visit` on the next entries to come out, in order, as far as they
  // are known without work, until it has returned true `count` times (it
  // returns false for an entry it skips, such as one of a taken vertex).
  template <class Visit>
  void peek(std::size_t count, const Visit& visit) const {
    if (!heap_.empty()) {
      visit(heap_.front());
      return;
    }
    if (size_ == 0) return;
    const std::size_t bucket = lowestBucket();
    if (!isExact(bucket)) return;
    const std::vector<Entry>& entries = buckets_[bucket];
    for (std::size_t i = entries.size(); i-- > 0 && count > 0;) {
      if (visit(entries[i])) --count;
    }
  }

  // Drops every entry for which `keep` is false; frees spare capacity.
  template <class Keep>
  void compact(const Keep& keep) {
    size_ = filter(heap_, keep);
    std::vector<Entry> rebuilt;
    rebuilt.swap(heap_);
    for (const Entry& entry : rebuilt) heapPush(entry);
    for (std::size_t bucket = 0; bucket <= lastBucket_; ++bucket) {
      std::vector<Entry>& entries = buckets_[bucket];
      if (entries.empty()) continue;
      size_ += filter(entries, keep);
      if (entries.empty()) unmark(bucket);
    }
  }

 private:
  template <class Keep>
  static std::size_t filter(std::vector<Entry>& entries, const Keep& keep) {
    std::size_t kept = 0;
    for (const Entry& entry : entries) {
      if (keep(entry)) entries[kept++] = entry;
    }
    entries.resize(kept);
    entries.shrink_to_fit();
    return kept;
  }

  [[nodiscard]] std::size_t bucketOf(std::uint32_t key) const {
    if (key < low_) return 0;
    const std::uint32_t offset = (key - low_) >> shift_;
    return offset < lastBucket_ - 1 ? offset + 1 : lastBucket_;
  }

  [[nodiscard]] bool isExact(std::size_t bucket) const {
    return shift_ == 0 && bucket != 0 && bucket != lastBucket_;
  }

  // The least key that bucket can hold.
  [[nodiscard]] std::uint32_t bucketFloor(std::size_t bucket) const {
    if (bucket == 0) return 0;
    return low_ + static_cast<std::uint32_t>((bucket - 1) << shift_);
  }

  void mark(std::size_t bucket) {
    words_[bucket / 64] |= std::uint64_t{1} << (bucket % 64);
    summary_[bucket / 4096] |= std::uint64_t{1} << (bucket / 64 % 64);
  }
  void unmark(std::size_t bucket) {
    std::uint64_t& word = words_[bucket / 64];
    word &= ~(std::uint64_t{1} << (bucket % 64));
    if (word == 0) summary_[bucket / 4096] &= ~(std::uint64_t{1} << (bucket / 64 % 64));
  }

  // The lowest bucket with entries; lastBucket_ + 1 when there is none.
  [[nodiscard]] std::size_t lowestBucket() const {
    for (std::size_t i = 0; i < summary_.size(); ++i) {
      if (summary_[i] == 0) continue;
      const std::size_t word = i * 64 + static_cast<std::size_t>(std::countr_zero(summary_[i]));
      return word * 64 + static_cast<std::size_t>(std::countr_zero(words_[word]));
    }
    return lastBucket_ + 1;
  }

  // Moves a bucket into the heap and takes its least entry.
  Entry open(std::size_t bucket) {
    unmark(bucket);
    openBucket_ = bucket;
    heap_.swap(buckets_[bucket]);
    for (std::size_t slot = heap_.size() / 2; slot-- > 0;) siftDown(slot, heap_[slot]);
    return heapPop();
  }

  void heapPush(Entry entry) {
    std::size_t slot = heap_.size();
    heap_.push_back(entry);
    while (slot > 0) {
      const std::size_t parent = (slot - 1) / 2;
      if (heap_[parent].key <= entry.key) break;
      heap_[slot] = heap_[parent];
      slot = parent;
    }
    heap_[slot] = entry;
  }

  Entry heapPop() {
    const Entry top = heap_.front();
    const Entry last = heap_.back();
    heap_.pop_back();
    const std::size_t size = heap_.size();
    if (size != 0) siftDown(0, last);
    return top;
  }

  // Puts `entry` at `slot` or below, where the heap order holds.
  void siftDown(std::size_t slot, Entry entry) {
    const std::size_t size = heap_.size();
    while (true) {
      std::size_t child = 2 * slot + 1;
      if (child >= size) break;
      if (child + 1 < size && heap_[child + 1].key < heap_[child].key) ++child;
      if (heap_[child].key >= entry.key) break;
      heap_[slot] = heap_[child];
      slot = child;
    }
    heap_[slot] = entry;
  }

  std::uint32_t low_;
  std::size_t lastBucket_;
  std::uint32_t shift_ = 0;
  std::vector<std::vector<Entry>> buckets_;
  std::vector<std::uint64_t> words_;    // bit b: bucket b has entries
  std::vector<std::uint64_t> summary_;  // bit w: words_[w] is not zero
  std::vector<Entry> heap_;             // the open bucket and all below it
  std::size_t openBucket_ = 0;          // meaningful while heap_ has entries
  std::size_t size_ = 0;
};

}  // namespace mstweight
