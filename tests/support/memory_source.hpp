/*
 * Feeds in-memory text to the edge list reader in pieces of a chosen size and gathers the reported
 * records as owning tuples. A second path parses the same text by stream extraction into the same
 * tuple type, so the two results compare directly. The string overload of readAll wraps its text
 * in a source, delegates to the other overload and drops the outcome.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/byte_source.hpp"
#include "app/edge_list_reader.hpp"

namespace mstweight::testing {

// Serves a string in pieces of at most `pieceSize` bytes, then optionally a
// read error instead of the end of the input.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t pieceSize = 1 << 20,
                        bool failAtEnd = false)
      : bytes_(bytes), pieceSize_(pieceSize), failAtEnd_(failAtEnd) {}

  std::ptrdiff_t readSome(char* into, std::size_t capacity) override {
    if (bytes_.empty()) return failAtEnd_ ? -1 : 0;
    // With 10 bytes left, pieces of 4 and a capacity of 8, successive calls return 4, 4 and 2,
    // then 0 or -1.
    const std::size_t n = std::min({capacity, pieceSize_, bytes_.size()});
    std::memcpy(into, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  // Not a copy: the caller's characters must outlive the source.
  std::string_view bytes_;
  std::size_t pieceSize_;
  bool failAtEnd_;
};

using Record = std::tuple<std::string, std::string, int>;

struct ReadResult {
  std::vector<Record> records;
  EdgeListReader::Outcome outcome;
};

inline ReadResult readAll(ByteSource& source, std::size_t blockSize) {
  EdgeListReader reader(source, blockSize);
  ReadResult result;
  result.outcome = reader.forEachRecord(
      [&result](std::string_view name1, std::string_view name2, std::int32_t distance) {
        // Copies the names, so the records do not depend on how long the views stay valid.
        result.records.emplace_back(std::string(name1), std::string(name2), distance);
      });
  return result;
}

inline std::vector<Record> readAll(std::string_view bytes,
                                   std::size_t blockSize = EdgeListReader::kDefaultBlockSize,
                                   std::size_t pieceSize = 1 << 20) {
  MemorySource source(bytes, pieceSize);
  return readAll(source, blockSize).records;
}

// What formatted stream extraction makes of the same bytes: the behaviour the
// reader must match.
inline std::vector<Record> extractWithStream(const std::string& bytes) {
  // Extraction ends at the first triple that fails: "a b 1 c d x" yields one record.
  std::istringstream in(bytes);
  std::vector<Record> records;
  std::string name1;
  std::string name2;
  int distance = 0;
  while (in >> name1 >> name2 >> distance) records.emplace_back(name1, name2, distance);
  return records;
}

}  // namespace mstweight::testing
