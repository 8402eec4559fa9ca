#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "app/byte_source.hpp"
#include "graph/edge_record.hpp"

namespace mstweight {

// Splits an edge list into records `name1 name2 weight`, exactly as formatted
// extraction `in >> name1 >> name2 >> distance` does in the classic locale:
// - tokens are separated by runs of space, \t, \n, \v, \f, \r; every other
//   byte (NUL and bytes >= 0x80 too) belongs to a name;
// - the weight is an optional + or -, then the longest run of decimal digits;
//   whatever follows the digits starts the next token ("5kg" is 5, then "kg");
// - reading ends at the first record that is incomplete, whose weight has no
//   digits, or whose weight is outside the 32-bit signed range; that record is
//   dropped and nothing after it is read.
// The input is read in blocks into one reused buffer, so memory does not grow
// with the file and pipes work; a token longer than the buffer grows it.
class EdgeListReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;

  enum class Outcome { finished, readError };

  explicit EdgeListReader(ByteSource& source, std::size_t blockSize = kDefaultBlockSize);

  // Records handed over at once by forEachBatch.
  static constexpr std::size_t kBatchSize = 64;

  // Calls onBatch(std::span<const EdgeRecord>) for the complete records in
  // input order, up to kBatchSize at a time. The names stay valid only during
  // the call.
  template <class OnBatch>
  Outcome forEachBatch(OnBatch&& onBatch);

  // Calls onRecord(std::string_view name1, std::string_view name2,
  // std::int32_t distance) for every complete record in input order.
  template <class OnRecord>
  Outcome forEachRecord(OnRecord&& onRecord) {
    return forEachBatch([&onRecord](std::span<const EdgeRecord> batch) {
      for (const EdgeRecord& record : batch) onRecord(record.name1, record.name2, record.weight);
    });
  }

 private:
  enum class Parse { record, needMore, stop };

  static bool isSpace(char c) {
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
  }
  static bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

  // Parses the record starting at `cursor` and moves past it. `needMore` when
  // the buffered bytes end inside the record and more input may follow.
  Parse parseRecord(const char*& cursor, EdgeRecord& record) const;
  Parse parseName(const char*& p, std::string_view& name) const;
  // Keeps the bytes from `keepFrom` on and reads more after them; false on a
  // read error.
  bool refill(const char*& keepFrom);
  // Copies [from, end) to `to` (which may overlap it from below), each run of
  // whitespace shortened to one space; returns the length copied.
  static std::size_t squeezeWhitespace(char* to, const char* from, const char* end);

  ByteSource& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  const char* end_;
  bool atEnd_ = false;
};

inline EdgeListReader::Parse EdgeListReader::parseName(const char*& p,
                                                       std::string_view& name) const {
  while (p != end_ && isSpace(*p)) ++p;
  if (p == end_) return atEnd_ ? Parse::stop : Parse::needMore;
  const char* first = p;
  while (p != end_ && !isSpace(*p)) ++p;
  if (p == end_ && !atEnd_) return Parse::needMore;
  name = std::string_view(first, static_cast<std::size_t>(p - first));
  return Parse::record;
}

inline EdgeListReader::Parse EdgeListReader::parseRecord(const char*& cursor,
                                                         EdgeRecord& record) const {
  const char* p = cursor;
  if (Parse parse = parseName(p, record.name1); parse != Parse::record) return parse;
  if (Parse parse = parseName(p, record.name2); parse != Parse::record) return parse;

  while (p != end_ && isSpace(*p)) ++p;
  if (p == end_) return atEnd_ ? Parse::stop : Parse::needMore;
  const bool negative = *p == '-';
  if (negative || *p == '+') {
    if (++p == end_) return atEnd_ ? Parse::stop : Parse::needMore;
  }
  if (!isDigit(*p)) return Parse::stop;
  // Magnitudes past 2^31 are out of range whatever digits follow, so the scan
  // can stop there; leading zeros keep the magnitude small and cost nothing.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  do {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
    if (magnitude > kLimit) return Parse::stop;
    ++p;
  } while (p != end_ && isDigit(*p));
  if (p == end_ && !atEnd_) return Parse::needMore;
  if (!negative && magnitude == kLimit) return Parse::stop;
  record.weight = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                           : static_cast<std::int32_t>(magnitude);
  cursor = p;
  return Parse::record;
}

template <class OnBatch>
EdgeListReader::Outcome EdgeListReader::forEachBatch(OnBatch&& onBatch) {
  const char* cursor = end_;
  EdgeRecord batch[kBatchSize];
  std::size_t filled = 0;
  while (true) {
    switch (parseRecord(cursor, batch[filled])) {
      case Parse::record:
        if (++filled == kBatchSize) {
          onBatch(std::span<const EdgeRecord>(batch, filled));
          filled = 0;
        }
        break;
      case Parse::needMore:
        // The names point into the buffer, which the refill rewrites.
        onBatch(std::span<const EdgeRecord>(batch, filled));
        filled = 0;
        if (!refill(cursor)) return Outcome::readError;
        break;
      case Parse::stop:
        onBatch(std::span<const EdgeRecord>(batch, filled));
        return Outcome::finished;
    }
  }
}

}  // namespace mstweight
