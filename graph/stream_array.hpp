#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "graph/page_release.hpp"

namespace mstweight {

// A fixed-length array for data that is written and then read as sequential
// streams (many of them at once), in small pages: a page is resident only
// from its first write, and a consumed prefix goes back to the system page by
// page. Huge pages would make each stream's whole current 2 MiB page
// resident at its first write, and a few thousand streams would hold
// gigabytes they have not filled. Contents start unspecified.
template <class T>
class StreamArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  StreamArray() = default;
  explicit StreamArray(std::size_t count) : size_(count) {
    if (count == 0) return;
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    data_ = static_cast<T*>(pages::mapSmall(count * sizeof(T)));
  }
  StreamArray(const StreamArray&) = delete;
  StreamArray& operator=(const StreamArray&) = delete;
  StreamArray(StreamArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        discarded_(std::exchange(other.discarded_, 0)) {}
  StreamArray& operator=(StreamArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(discarded_, other.discarded_);
    return *this;
  }
  ~StreamArray() {
    if (data_ != nullptr) pages::unmapSmall(data_, size_ * sizeof(T));
  }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] T* data() { return data_; }
  [[nodiscard]] const T* data() const { return data_; }

  // Makes values [first, first + count) resident ahead of their writes
  // (rounded out to whole pages, within the array).
  void prefault(std::size_t first, std::size_t count) {
    const std::size_t page = pages::size();
    const std::size_t begin = first * sizeof(T) / page * page;
    std::size_t end = (first + count) * sizeof(T);
    if (end > size_ * sizeof(T)) end = size_ * sizeof(T);
    if (end > begin) pages::prefault(reinterpret_cast<char*>(data_) + begin, end - begin);
  }

  // Gives back the memory of the whole pages below value `count`, which will
  // not be read again.
  void discardBelow(std::size_t count) {
    const std::size_t end = count * sizeof(T) / pages::size() * pages::size();
    if (end <= discarded_) return;
    pages::release(reinterpret_cast<char*>(data_) + discarded_, end - discarded_);
    discarded_ = end;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t discarded_ = 0;  // bytes from the start already given back
};

}  // namespace mstweight
