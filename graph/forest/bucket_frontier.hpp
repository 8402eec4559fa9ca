#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "memory/pod_array.hpp"

namespace mstweight {

// A lazy frontier for Prim's algorithm: entries (key, vertex) are only ever
// inserted, a vertex once per improvement of its key, and the caller skips
// the entries of vertices already taken when they come out. Keys are
// unsigned, in the order of the weights (see weight_order.hpp).
//
// The keys are spread over buckets by their distance from a low key,
// `shift` bits dropped, so that the expected range fills at most
// `bucketCount` buckets; a bitmap over the buckets finds the lowest one that
// is not empty. When no bits are dropped a bucket holds one key and is
// popped straight from its end, in any order of insertion. Otherwise the
// lowest bucket is opened: its entries are sorted into a run, taken from its
// end, and entries queued while it lasts at or below it go to a small heap,
// so each entry moves once; the run, like a one-key bucket, shows what comes
// out next, for prefetching (sorting instead of a heap of the bucket: 0.87x
// Prim's time with any int32 weights at 1M and 10M vertices). Bucket 0
// holds the keys below the expected range and the last bucket those above
// it; both are always opened, so a wrong estimate of the range costs time,
// never order.
//
// Buckets are chains of fixed blocks from one pool, reused through a free
// list, so the memory is about that of the entries queued at the peak, plus
// one partly filled block per bucket; in a chain only the first block may be
// partly filled.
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

  // Expects keys from `low` to `high` (a guess: any key is accepted), in at
  // most 2^bucketBits buckets (bucketBits from 2 to kMaxBucketBits).
  BucketFrontier(std::uint32_t low, std::uint32_t high, std::uint32_t bucketBits)
      : low_(low), lastBucket_((std::size_t{1} << bucketBits) - 1) {
    // Buckets 1 .. lastBucket_ - 1 are the range itself.
    const std::uint64_t span = std::uint64_t{high} - low + 1;
    while ((span - 1) >> shift_ >= lastBucket_ - 1) ++shift_;
    buckets_.assign(lastBucket_ + 1, Chain{});
    words_.assign((lastBucket_ + 1 + 63) / 64, 0);
    summary_.assign((words_.size() + 63) / 64, 0);
  }

  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }

  // A key no greater than every queued key, cheap to read: once a pushed
  // key falls below it, that entry is the next to come out.
  [[nodiscard]] std::uint32_t lowerBound() const {
    if (isOpen()) return std::min(runKey(), heapKey());
    if (size_ == 0) return std::numeric_limits<std::uint32_t>::max();
    return bucketFloor(lowestBucket());
  }

  void push(Entry entry) {
    ++size_;
    const std::size_t bucket = bucketOf(entry.key);
    if (isOpen() && bucket <= openBucket_) {
      heapPush(entry);
      return;
    }
    append(bucket, entry);
  }

  // Takes out an entry of least key. Not on an empty frontier.
  Entry pop() {
    --size_;
    if (isOpen()) {
      if (!run_.empty() && (heap_.empty() || run_.back().key <= heap_.front().key)) {
        const Entry entry = run_.back();
        run_.pop_back();
        return entry;
      }
      return heapPop();
    }
    const std::size_t bucket = lowestBucket();
    if (!isExact(bucket)) return open(bucket);
    Chain& chain = buckets_[bucket];
    const Entry entry = pool_[std::size_t{chain.head} * kBlock + --chain.count];
    if (chain.count == 0) {
      const std::uint32_t block = chain.head;
      chain = {next_[block], kBlock};
      freeBlock(block);
      if (chain.head == kNoBlock) {
        chain.count = 0;
        unmark(bucket);
      }
    }
    return entry;
  }

  // Calls `visit` on the next entries to come out, in order, as far as they
  // are known without work, until it has returned true `wanted` times (it
  // returns false for an entry it skips, such as one of a taken vertex).
  template <class Visit>
  void peek(std::size_t wanted, const Visit& visit) const {
    if (wanted == 0) return;
    if (isOpen()) {
      const std::uint32_t late = heapKey();
      for (std::size_t i = run_.size(); i-- > 0 && run_[i].key <= late;) {
        if (visit(run_[i]) && --wanted == 0) return;
      }
      if (!heap_.empty()) visit(heap_.front());
      return;
    }
    if (size_ == 0) return;
    const std::size_t bucket = lowestBucket();
    if (!isExact(bucket)) return;
    const Chain& chain = buckets_[bucket];
    std::size_t count = chain.count;
    for (std::uint32_t block = chain.head; block != kNoBlock; block = next_[block]) {
      for (std::size_t i = count; i-- > 0;) {
        if (visit(pool_[std::size_t{block} * kBlock + i]) && --wanted == 0) return;
      }
      count = kBlock;
    }
  }

  // Drops every entry for which `keep` is false.
  template <class Keep>
  void compact(const Keep& keep) {
    std::vector<Entry> kept;
    kept.swap(heap_);
    for (const Entry& entry : kept) {
      if (keep(entry)) heapPush(entry);
    }
    std::size_t left = 0;
    for (const Entry& entry : run_) {
      if (keep(entry)) run_[left++] = entry;
    }
    run_.resize(left);
    size_ = heap_.size() + run_.size();
    for (std::size_t bucket = 0; bucket <= lastBucket_; ++bucket) {
      if (buckets_[bucket].head == kNoBlock) continue;
      kept.clear();
      drain(bucket, [&kept, &keep](Entry entry) {
        if (keep(entry)) kept.push_back(entry);
      });
      for (const Entry& entry : kept) append(bucket, entry);
      size_ += kept.size();
    }
  }

 private:
  static constexpr std::uint32_t kBlock = 32;
  static constexpr std::uint32_t kNoBlock = std::numeric_limits<std::uint32_t>::max();

  struct Chain {
    std::uint32_t head = kNoBlock;
    std::uint32_t count = 0;  // entries in the head block
  };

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

  void append(std::size_t bucket, Entry entry) {
    Chain& chain = buckets_[bucket];
    if (chain.head == kNoBlock) mark(bucket);
    if (chain.head == kNoBlock || chain.count == kBlock) {
      const std::uint32_t block = newBlock();
      next_[block] = chain.head;
      chain = {block, 0};
    }
    pool_[std::size_t{chain.head} * kBlock + chain.count++] = entry;
  }

  std::uint32_t newBlock() {
    if (freeBlocks_ != kNoBlock) {
      const std::uint32_t block = freeBlocks_;
      freeBlocks_ = next_[block];
      return block;
    }
    const auto block = static_cast<std::uint32_t>(next_.size());
    next_.push_back(kNoBlock);
    pool_.grow(kBlock);
    return block;
  }

  void freeBlock(std::uint32_t block) {
    next_[block] = freeBlocks_;
    freeBlocks_ = block;
  }

  // Calls `visit` on every entry of a bucket and empties it.
  template <class Visit>
  void drain(std::size_t bucket, const Visit& visit) {
    Chain& chain = buckets_[bucket];
    std::size_t count = chain.count;
    for (std::uint32_t block = chain.head; block != kNoBlock;) {
      for (std::size_t i = 0; i < count; ++i) visit(pool_[std::size_t{block} * kBlock + i]);
      const std::uint32_t following = next_[block];
      freeBlock(block);
      block = following;
      count = kBlock;
    }
    chain = Chain{};
    unmark(bucket);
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
    drain(bucket, [this](Entry entry) { run_.push_back(entry); });
    openBucket_ = bucket;
    std::sort(run_.begin(), run_.end(), [](Entry a, Entry b) { return a.key > b.key; });
    const Entry entry = run_.back();
    run_.pop_back();
    return entry;
  }

  [[nodiscard]] bool isOpen() const { return !run_.empty() || !heap_.empty(); }
  [[nodiscard]] std::uint32_t runKey() const {
    return run_.empty() ? std::numeric_limits<std::uint32_t>::max() : run_.back().key;
  }
  [[nodiscard]] std::uint32_t heapKey() const {
    return heap_.empty() ? std::numeric_limits<std::uint32_t>::max() : heap_.front().key;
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
    if (!heap_.empty()) siftDown(0, last);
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
  std::vector<Chain> buckets_;
  PodArray<Entry> pool_;          // blocks of kBlock entries
  PodArray<std::uint32_t> next_;  // per block: the next of its chain or of the free list
  std::uint32_t freeBlocks_ = kNoBlock;
  std::vector<std::uint64_t> words_;    // bit b: bucket b has entries
  std::vector<std::uint64_t> summary_;  // bit w: words_[w] is not zero
  // The open bucket, sorted by falling key, and the entries queued since at
  // or below it, in a heap.
  std::vector<Entry> run_;
  std::vector<Entry> heap_;
  std::size_t openBucket_ = 0;  // meaningful while either has entries
  std::size_t size_ = 0;
};

}  // namespace mstweight
