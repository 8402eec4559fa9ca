#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/byte_source.hpp"
#include "app/edge_list_reader.hpp"

namespace mstweight {

// How a stretch of input that starts between tokens reads, whatever came
// before it. Its tokens, and so where its records end, depend only on how
// many names of a record the bytes before left open (its entry phase: 0, 1
// or 2), never on what those names are. A stretch scanned for each entry
// phase at once, interning nothing, therefore tells exactly how it goes on
// from the stretches before it; chained in input order, the scans say with
// what record each stretch starts, so that every stretch is parsed once,
// with the names carried into it.

// How a stretch ends when entered with some names of a record open: as
// EdgeListReader would end on the same bytes, given those names.
struct PhaseExit {
  bool readError = false;
  EdgeListReader::Ending ending = EdgeListReader::Ending::betweenRecords;
  // The names of the record it ends inside (oneName: the first only). A name
  // is never empty, so an empty one stands for the name carried in at that
  // place: a stretch of few tokens leaves open names from before it.
  std::array<std::string, 2> names;
};

// The exits of the bytes of `source` for 0, 1 and 2 names carried in, from
// one pass over them in reads of about `blockBytes`. A read error is met
// exactly where EdgeListReader would meet it: an entry phase whose record
// ends the input before the error never sees it, and once every entry phase
// has ended the input nothing more is read.
std::array<PhaseExit, 3> scanPhases(ByteSource& source, std::size_t blockBytes);

// The record open where one stretch ends and the next starts.
struct OpenRecord {
  std::size_t count = 0;  // names read, 0 to 2
  std::array<std::string, 2> names;
};

// The record open after a stretch that `open` entered, and whose exit for
// open.count names carried in is `exit`, whose names it takes. Not for an
// exit that ends the input.
OpenRecord afterStretch(const OpenRecord& open, PhaseExit&& exit);

// Whether each line of `sample` that ends in it, read from the start of the
// line on its own, holds whole records: then cutting the input at line ends
// likely cuts it between records. Lines after one that ends the input do not
// count; false for a sample without a line feed.
bool linesHoldWholeRecords(std::string_view sample);

}  // namespace mstweight
