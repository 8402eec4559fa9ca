#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "memory/address_space.hpp"
#include "memory/huge_pages.hpp"
#include "memory/page_release.hpp"
#include "memory/unit_holes.hpp"

namespace mstweight {

// A growable array of trivially copyable values. Small arrays live on
// malloc; large ones are mapped from the kernel in huge pages (see
// huge_pages.hpp) and grow with mremap, which moves page mappings instead of
// copying bytes, so that peak memory is the new size rather than old plus new
// (as with std::vector). Failure throws std::bad_alloc like any other
// allocation.
template <class T>
class PodArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodArray() = default;
  PodArray(const PodArray&) = delete;
  PodArray& operator=(const PodArray&) = delete;
  PodArray(PodArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        mappedBytes_(std::exchange(other.mappedBytes_, 0)),
        smallPages_(std::exchange(other.smallPages_, false)),
        holes_(std::move(other.holes_)) {}
  PodArray& operator=(PodArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(mappedBytes_, other.mappedBytes_);
    std::swap(smallPages_, other.smallPages_);
    std::swap(holes_, other.holes_);
    return *this;
  }
  ~PodArray() { release(); }

  // `count` values whose bytes are all zero, without a memset: fresh pages
  // from the kernel are zero already, and calloc knows it. Mapped on huge
  // pages from `mapFrom` bytes on: an array that many threads fault in at
  // once does best on them even below the usual threshold (a 4 MB name table
  // on small pages took a 1M-record run on 15 threads from 60 to 100 ms, its
  // page faults waiting on a kernel lock).
  static PodArray zeroed(std::size_t count, std::size_t mapFrom = hugepages::kThreshold) {
    PodArray array;
    if (count == 0) return array;
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    if (count * sizeof(T) >= mapFrom) {
      // mappedBytes_ is set only once the mapping exists: if map throws, the
      // destructor must not unmap a range that was never ours.
      const std::size_t mapped = hugepages::roundUp(count * sizeof(T));
      array.data_ = static_cast<T*>(hugepages::map(mapped));
      array.mappedBytes_ = mapped;
      array.capacity_ = mapped / sizeof(T);
      array.trackHoles();
    } else {
      array.data_ = static_cast<T*>(std::calloc(count, sizeof(T)));
      if (array.data_ == nullptr) throw std::bad_alloc();
      array.capacity_ = count;
    }
    array.size_ = count;
    return array;
  }

  [[nodiscard]] std::size_t size() const { return size_; }
  // Values the array holds room for before it must grow.
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] T* data() { return data_; }
  [[nodiscard]] const T* data() const { return data_; }
  [[nodiscard]] T& operator[](std::size_t i) { return data_[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const { return data_[i]; }
  [[nodiscard]] const T* begin() const { return data_; }
  [[nodiscard]] const T* end() const { return data_ + size_; }

  void push_back(const T& value) {
    if (size_ == capacity_) growCapacity(size_ + 1, 1024);
    data_[size_++] = value;
  }

  // Appends `count` values without initialising them.
  T* grow(std::size_t count) {
    if (count > capacity_ - size_) growCapacity(size_ + count, 0);
    T* first = data_ + size_;
    size_ += count;
    return first;
  }

  void resize(std::size_t count) {
    if (count > capacity_) reallocate(count);
    size_ = count;
  }

  // Makes room for `count` values without touching it, so that growing to
  // that many maps no memory (a mapping waits on the process's memory-map
  // lock, and makes every page fault on another thread wait too).
  void reserve(std::size_t count) {
    if (count > capacity_) reallocate(count);
  }

  // Sets `count` values to `value`.
  void assign(std::size_t count, const T& value) {
    resize(count);
    for (std::size_t i = 0; i < count; ++i) data_[i] = value;
  }

  // Returns to the system the memory of the whole 2 MiB units that lie within
  // values [first, last), which the caller will not touch again (nor grow or
  // shrink the array: the units may be unmapped; the size does not change). Returns the index up to
  // which memory went back, or `first` if none did: passing that as the next `first` frees a
  // growing range without gaps. An array on malloc keeps its memory.
  std::size_t discard(std::size_t first, std::size_t last) {
    if (mappedBytes_ == 0 || first >= last) return first;
    const auto base = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t from =
        (base + first * sizeof(T) + hugepages::kPage - 1) / hugepages::kPage * hugepages::kPage;
    const std::uintptr_t to = (base + last * sizeof(T)) / hugepages::kPage * hugepages::kPage;
    if (from >= to) return first;
    if (holes_.tracking())
      holes_.mark((from - base) / hugepages::kPage, (to - base) / hugepages::kPage);
    pages::release(reinterpret_cast<char*>(data_) + (from - base), to - from);
    return (to - base) / sizeof(T);
  }

  // Small pages instead of huge ones for what is not written yet, and for
  // all the array maps as it grows: for writes spread thinly over the whole
  // array, which then take memory as they come rather than 2 MiB at the
  // first of them, and for an array written and read front to back, which
  // gains little from huge pages and can cost more to fault them in (see
  // huge_pages.hpp).
  void preferSmallPages() {
    smallPages_ = true;
    if (mappedBytes_ != 0) hugepages::preferSmallPages(data_, mappedBytes_);
  }

  // Unmaps the whole 2 MiB units of a mapped array past its last value (an
  // array on malloc keeps its memory): never a copy, and the array stays
  // mapped, so that discard() still gives its memory back.
  void unmapSpareUnits() {
    // Without kernel mappings a "mapped" array is one malloc block.
    if (mappedBytes_ == 0 || !hugepages::kMapped) return;
    const std::size_t kept = hugepages::roundUp(size_ == 0 ? 1 : size_ * sizeof(T));
    if (kept >= mappedBytes_) return;
    hugepages::unmap(reinterpret_cast<char*>(data_) + kept, mappedBytes_ - kept);
    mappedBytes_ = kept;
    capacity_ = kept / sizeof(T);
  }

  // Returns the unused tail of the allocation to the system.
  void shrinkToFit() {
    if (size_ != capacity_ && size_ != 0) reallocate(size_);
  }

 private:
  // Doubles the capacity, or where that much cannot be had (an address-space
  // limit counts the spare half as well), grows to just what is needed.
  void growCapacity(std::size_t needed, std::size_t least) {
    std::size_t wanted = capacity_ * 2;
    if (wanted < needed) wanted = needed;
    if (wanted < least) wanted = least;
    try {
      reallocate(wanted);
    } catch (const std::bad_alloc&) {
      if (wanted == needed) throw;
      reallocate(needed);
    }
  }

  void reallocate(std::size_t capacity) {
    if (capacity > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = capacity * sizeof(T);
    if (bytes >= hugepages::kThreshold) {
      const std::size_t mapped = hugepages::roundUp(bytes);
      void* moved = nullptr;
      if (mappedBytes_ != 0) {
        moved = hugepages::remap(data_, mappedBytes_, mapped);
      } else {
        moved = hugepages::map(mapped);
        if (size_ != 0) std::memcpy(moved, data_, size_ * sizeof(T));
        std::free(data_);
      }
      if (smallPages_) hugepages::preferSmallPages(moved, mapped);
      data_ = static_cast<T*>(moved);
      mappedBytes_ = mapped;
      capacity_ = mapped / sizeof(T);
      trackHoles();
      return;
    }
    if (mappedBytes_ != 0) {
      // Shrinking below the threshold: back onto malloc.
      void* small = std::malloc(bytes);
      if (small == nullptr) throw std::bad_alloc();
      std::memcpy(small, data_, (size_ < capacity ? size_ : capacity) * sizeof(T));
      hugepages::unmap(data_, mappedBytes_);
      data_ = static_cast<T*>(small);
      mappedBytes_ = 0;
      holes_.clear();
      capacity_ = capacity;
      return;
    }
    void* moved = std::realloc(data_, bytes);
    if (moved == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(moved);
    capacity_ = capacity;
  }

  // Under an address-space limit discarded units are unmapped at once
  // (page_release.hpp), which leaves holes that freeing must step over.
  void trackHoles() {
    if (addressSpaceLimited()) holes_.reset(mappedBytes_ / hugepages::kPage);
  }

  void release() {
    if (holes_.tracking()) {
      holes_.forEachMappedRun(
          mappedBytes_ / hugepages::kPage, [this](std::size_t unit, std::size_t units) {
            hugepages::unmap(reinterpret_cast<char*>(data_) + unit * hugepages::kPage,
                             units * hugepages::kPage);
          });
    } else if (mappedBytes_ != 0) {
      hugepages::unmap(data_, mappedBytes_);
    } else {
      std::free(data_);
    }
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mappedBytes_ = 0;  // 0 while the array lives on malloc
  bool smallPages_ = false;
  UnitHoles holes_;
};

}  // namespace mstweight
