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
// A piece is parsed on the guess that it starts at a record, which holds
// wherever records end at line ends. Then the pieces are chained in input
// order: one that the piece before ends inside a record (whose names are
// kept) is parsed again, going on with that record. The first piece that
// ends the input (a bad record, or a read error) ends the chain: nothing
// after it counts, and workers take no pieces after one that ended the
// input as they parsed it. Where that guess proves wrong, the chain goes on
// with a new pass from there.
LoadOutcome loadPiecewise(PositionalSource& file, std::uint64_t bytes, std::uint64_t pieceBytes,
                          std::size_t blockBytes, ThreadPool& pool, Graph& graph);

}  // namespace mstweight
