#include "app/file_range.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace mstweight {

FileRange::FileRange(PositionalSource& file, std::uint64_t index, std::uint64_t pieceLength,
                     bool last)
    : file_(file),
      nominalBegin_(index * pieceLength),
      nominalEnd_(last ? std::numeric_limits<std::uint64_t>::max() : (index + 1) * pieceLength) {}

bool FileRange::locate() {
  if (nominalBegin_ == 0) {
    begin_ = position_ = 0;
    return true;
  }
  // The first line feed at or after nominalBegin_ - 1, before nominalEnd_ - 1.
  char block[4096];
  std::uint64_t offset = nominalBegin_ - 1;
  while (offset < nominalEnd_ - 1) {
    const std::uint64_t wanted = std::min<std::uint64_t>(sizeof block, nominalEnd_ - 1 - offset);
    const std::ptrdiff_t got = file_.readAt(block, static_cast<std::size_t>(wanted), offset);
    if (got < 0) return false;
    if (got == 0) break;
    const void* feed = std::memchr(block, '\n', static_cast<std::size_t>(got));
    if (feed != nullptr) {
      begin_ = position_ =
          offset + static_cast<std::uint64_t>(static_cast<const char*>(feed) - block) + 1;
      return true;
    }
    offset += static_cast<std::uint64_t>(got);
  }
  begin_ = end_ = position_ = offset;
  endKnown_ = true;
  return true;
}

std::ptrdiff_t FileRange::readSome(char* into, std::size_t capacity) {
  if (endKnown_) {
    capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end_ - position_));
    if (capacity == 0) return 0;
  }
  const std::ptrdiff_t got = file_.readAt(into, capacity, position_);
  if (got <= 0) {
    if (got == 0) {
      reachedEnd_ = true;
      end_ = position_;
      endKnown_ = true;
    }
    return got;
  }
  std::uint64_t served = static_cast<std::uint64_t>(got);
  if (!endKnown_ && position_ + served > nominalEnd_ - 1) {
    // The piece ends after the first line feed from nominalEnd_ - 1 on.
    const std::uint64_t from = nominalEnd_ - 1 > position_ ? nominalEnd_ - 1 - position_ : 0;
    const void* feed = std::memchr(into + from, '\n', static_cast<std::size_t>(served - from));
    if (feed != nullptr) {
      served = static_cast<std::uint64_t>(static_cast<const char*>(feed) - into) + 1;
      end_ = position_ + served;
      endKnown_ = true;
    }
  }
  position_ += served;
  return static_cast<std::ptrdiff_t>(served);
}

}  // namespace mstweight
