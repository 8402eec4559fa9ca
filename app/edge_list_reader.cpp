#include "app/edge_list_reader.hpp"

#include <cstring>

namespace mstweight {

EdgeListReader::EdgeListReader(ByteSource& source, std::size_t blockSize)
    : source_(source),
      capacity_(blockSize == 0 ? 1 : blockSize),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)),
      end_(buffer_.get()) {}

bool EdgeListReader::refill(const char*& keepFrom) {
  const auto kept = static_cast<std::size_t>(end_ - keepFrom);
  // A record that fills more than half the buffer doubles it, so every refill
  // reads at least half a buffer of new bytes and a long token is rescanned
  // only a bounded number of times.
  if (kept > capacity_ / 2) {
    const std::size_t capacity = capacity_ * 2;
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(bigger.get(), keepFrom, kept);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
  } else if (kept != 0) {
    std::memmove(buffer_.get(), keepFrom, kept);
  }
  char* const first = buffer_.get();
  char* const limit = first + capacity_;
  char* fill = first + kept;
  while (fill != limit) {
    const std::ptrdiff_t got = source_.readSome(fill, static_cast<std::size_t>(limit - fill));
    if (got < 0) return false;
    if (got == 0) {
      atEnd_ = true;
      break;
    }
    fill += got;
  }
  keepFrom = first;
  end_ = fill;
  return true;
}

}  // namespace mstweight
