#pragma once

#include <cstddef>
#include <cstdint>

#include "app/byte_source.hpp"
#include "graph/graph.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

enum class LoadOutcome { finished, readError };

// Reads `file`, of `bytes` when it was opened, into `graph` (started for a
// concurrent build on `pool`) in pieces of about `pieceBytes` (see
// FileRange), each parsed by one worker with a reader of `blockBytes`, with
// the same records, the same end and the same read errors as one reader
// from the first byte to the last.
//
// Where the lines at the start of the file hold whole records, pieces are
// parsed at once on the guess that they start at a record, which holds
// wherever records end at line ends. Otherwise, and from the first piece
// that ends inside a record or is found guessed wrong, pieces are scanned
// instead for how they end from each entry phase (see scanPhases); chained
// in input order, the scans tell with what record each piece starts, and
// then the pieces are parsed at once, each going on with the record carried
// into it. A piece is parsed twice only where its guess proved wrong, and
// the switch to scanning keeps that to the pieces under way when it comes: a
// file of one token a line, or of one line, costs about a scan more than one
// of records one a line. The first piece that ends the input (a bad record,
// or a read error) ends the chain: nothing after it counts, and workers take
// no pieces after one that ends it as guessed, or from every entry phase.
LoadOutcome loadPiecewise(PositionalSource& file, std::uint64_t bytes, std::uint64_t pieceBytes,
                          std::size_t blockBytes, ThreadPool& pool, Graph& graph);

}  // namespace mstweight
