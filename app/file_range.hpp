#pragma once

#include <cstddef>
#include <cstdint>

#include "app/byte_source.hpp"

namespace mstweight {

// One piece of a regular file for a thread of its own, read by offset so that
// pieces are read at once without sharing a file position.
//
// The file is cut between tokens near multiples of a piece length, at a line
// end where one is near: piece k starts after the first line feed at or
// after offset k * length - 1 within kLineFeedReach bytes, or where there is
// none, after the first whitespace byte from there on; it ends where the
// next piece that holds bytes starts (the last piece at the end of the
// file). Each search stays inside its own piece's stretch, up to
// (k + 1) * length - 1: a piece whose stretch holds no whitespace is empty,
// its bytes being the previous piece's. Line ends mean nothing to the format;
// they only make it likely that a piece starts at a record.
class FileRange final : public ByteSource {
 public:
  // How far from a piece's nominal start a line feed is looked for. Lines of
  // records are far shorter; a file whose lines are longer, or that has none,
  // is cut at a whitespace byte.
  static constexpr std::uint64_t kLineFeedReach = std::uint64_t{16} << 10;

  // Piece `index` of `pieceLength` bytes of `file`, whose piece `lastIndex`
  // reads to the end of the file.
  FileRange(PositionalSource& file, std::uint64_t index, std::uint64_t pieceLength,
            std::uint64_t lastIndex);

  // Tells that this thread reads piece `index` after this one, so that the
  // file may read its first bytes ahead. Before locate.
  void readNext(std::uint64_t index) { nextIndex_ = index; }

  // Finds where the piece starts and ends; false on a read error where it
  // starts. Before readSome. A read error where it might end leaves the end
  // open: the piece then reads on until the error, as one reader from the
  // first byte would.
  bool locate();
  // Whether the piece holds no bytes (after locate).
  [[nodiscard]] bool empty() const { return endKnown_ && begin_ == end_; }

  std::ptrdiff_t readSome(char* into, std::size_t capacity) override;

 private:
  enum class Search { found, none, failed };
  // Where piece `index` starts: found (at `offset`), none in its stretch (or
  // the file ends first), or failed on a read error.
  Search startOf(std::uint64_t index, std::uint64_t& offset) const;

  PositionalSource& file_;
  std::uint64_t index_;
  std::uint64_t pieceLength_;
  std::uint64_t lastIndex_;
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;
  bool endKnown_ = false;
  std::uint64_t position_ = 0;
  std::uint64_t nextIndex_ = 0;  // 0: none told (piece 0 is always read first)
};

}  // namespace mstweight
