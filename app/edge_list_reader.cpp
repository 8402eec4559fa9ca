#include "app/edge_list_reader.hpp"

#include <algorithm>
#include <cstring>

namespace mstweight {

EdgeListReader::EdgeListReader(ByteSource& source, std::size_t blockSize)
    : source_(source),
      capacity_(blockSize == 0 ? 1 : blockSize),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)),
      end_(buffer_.get()) {}

std::size_t EdgeListReader::squeezeWhitespace(char* to, const char* from, const char* end) {
  char* out = to;
  while (from != end) {
    const char* run = std::find_if(from, end, isSpace);
    std::memmove(out, from, static_cast<std::size_t>(run - from));
    out += run - from;
    if (run == end) break;
    *out++ = ' ';
    from = std::find_if_not(run, end, isSpace);
  }
  return static_cast<std::size_t>(out - to);
}

bool EdgeListReader::refill(const char*& keepFrom) {
  // The unfinished record moves to the front of the buffer. Its runs of
  // whitespace shrink to one space on the way, which the grammar cannot
  // tell: a record broken by megabytes of blanks then keeps only its
  // tokens, so memory is bounded by the longest token, never by whitespace.
  const std::size_t kept = squeezeWhitespace(buffer_.get(), keepFrom, end_);
  // A record that fills more than half the buffer doubles it, so every refill
  // reads at least half a buffer of new bytes and a long token is rescanned
  // only a bounded number of times.
  if (kept > capacity_ / 2) {
    const std::size_t capacity = capacity_ * 2;
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(bigger.get(), buffer_.get(), kept);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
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
