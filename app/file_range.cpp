// A piece of a file: where it starts and ends, and its bytes.
#include "app/file_range.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/whitespace_scan.hpp"

namespace mstweight {

FileRange::FileRange(PositionalSource& file, std::uint64_t index, std::uint64_t pieceLength,
                     std::uint64_t lastIndex)
    : file_(file), index_(index), pieceLength_(pieceLength), lastIndex_(lastIndex) {}

FileRange::Search FileRange::startOf(std::uint64_t index, std::uint64_t& offset) const {
  if (index == 0) {
    offset = 0;
    return Search::found;
  }
  // The byte before the start lies in [first, stretchEnd); a line feed is
  // taken before windowEnd, else the first whitespace byte.
  const std::uint64_t first = index * pieceLength_ - 1;
  const std::uint64_t stretchEnd = index == lastIndex_ ? std::numeric_limits<std::uint64_t>::max()
                                                       : (index + 1) * pieceLength_ - 1;
  const std::uint64_t windowEnd = std::min(first + kLineFeedReach, stretchEnd);
  std::uint64_t space = std::numeric_limits<std::uint64_t>::max();  // the first one seen
  // A block, then whitespace for findSpace to stop at and read past.
  constexpr std::size_t kBlockBytes = 4096;
  char block[kBlockBytes + 1 + kFindSpaceOverread];
  for (std::uint64_t at = first; at < stretchEnd;) {
    // Reads inside the window stop at its end, so that a line feed found in
    // a block is always inside the window.
    const std::uint64_t upTo = at < windowEnd ? windowEnd : stretchEnd;
    const std::uint64_t wanted = std::min<std::uint64_t>(kBlockBytes, upTo - at);
    const std::ptrdiff_t got = file_.readAt(block, static_cast<std::size_t>(wanted), at);
    if (got < 0) return Search::failed;
    if (got == 0) break;
    const auto bytes = static_cast<std::size_t>(got);
    if (at < windowEnd) {
      const void* feed = std::memchr(block, '\n', bytes);
      if (feed != nullptr) {
        offset = at + static_cast<std::uint64_t>(static_cast<const char*>(feed) - block) + 1;
        return Search::found;
      }
    }
    if (space == std::numeric_limits<std::uint64_t>::max()) {
      std::memset(block + bytes, ' ', 1 + kFindSpaceOverread);
      const char* blank = findSpace(block);
      if (blank != block + bytes) space = at + static_cast<std::uint64_t>(blank - block);
    }
    at += static_cast<std::uint64_t>(got);
    if (at >= windowEnd && space != std::numeric_limits<std::uint64_t>::max()) break;
  }
  if (space == std::numeric_limits<std::uint64_t>::max()) return Search::none;
  offset = space + 1;
  return Search::found;
}

bool FileRange::locate() {
  const Search start = startOf(index_, begin_);
  if (start == Search::failed) return false;
  if (start == Search::none) {
    end_ = begin_;
    endKnown_ = true;
    return true;
  }
  position_ = begin_;
  // The end is the start of the next piece that holds bytes. The last
  // piece reads to the end of the file, and one whose end cannot be read
  // reads on to the read error, as one reader would.
  for (std::uint64_t next = index_ + 1; next <= lastIndex_; ++next) {
    const Search end = startOf(next, end_);
    if (end == Search::failed) break;
    if (end == Search::found) {
      endKnown_ = true;
      break;
    }
  }
  // The next piece's search for its start begins at the byte before it.
  const std::uint64_t then = nextIndex_ != 0 && nextIndex_ <= lastIndex_
                                 ? nextIndex_ * pieceLength_ - 1
                                 : PositionalSource::kUnknown;
  file_.expectReadsThrough(begin_, endKnown_ ? end_ : PositionalSource::kUnknown, then);
  return true;
}

std::ptrdiff_t FileRange::readSome(char* into, std::size_t capacity) {
  if (endKnown_) {
    capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end_ - position_));
    if (capacity == 0) return 0;
  }
  const std::ptrdiff_t got = file_.readAt(into, capacity, position_);
  if (got > 0) position_ += static_cast<std::uint64_t>(got);
  return got;
}

}  // namespace mstweight
