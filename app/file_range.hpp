#pragma once

#include <cstddef>
#include <cstdint>

#include "app/byte_source.hpp"

namespace mstweight {

// One piece of a regular file for a thread of its own, read by offset so that
// pieces are read at once without sharing a file position.
//
// The file is cut at line ends near multiples of a piece length: piece k
// starts at the first offset from k * length whose preceding byte is a line
// feed, and ends where piece k + 1 starts (the last piece at the end of the
// file). A piece whose stretch holds no line feed is empty, its bytes being
// the previous piece's. Line ends mean nothing to the format; they only make
// it likely that a piece starts at a record, and every piece starts and ends
// between tokens.
class FileRange final : public ByteSource {
 public:
  // Piece `index` of `pieceLength` bytes of `file`; `last` for the final
  // piece, which reads to the end of the file.
  FileRange(PositionalSource& file, std::uint64_t index, std::uint64_t pieceLength, bool last);

  // Finds where the piece starts; false on a read error. Before readSome.
  bool locate();
  // Whether the piece holds no bytes (after locate).
  [[nodiscard]] bool empty() const { return endKnown_ && begin_ == end_; }
  // Whether reading met the end of the file rather than the next piece.
  [[nodiscard]] bool reachedEnd() const { return reachedEnd_; }

  std::ptrdiff_t readSome(char* into, std::size_t capacity) override;

 private:
  PositionalSource& file_;
  std::uint64_t nominalBegin_;
  std::uint64_t nominalEnd_;  // UINT64_MAX for the last piece
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;  // known once the line feed after nominalEnd_ - 1 is met
  bool endKnown_ = false;
  std::uint64_t position_ = 0;
  bool reachedEnd_ = false;
};

}  // namespace mstweight
