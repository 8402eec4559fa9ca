#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "app/byte_source.hpp"
#include "app/piecewise_load.hpp"
#include "graph/graph.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

// Reads a stream (a pipe, a FIFO) into `graph` with the same records, end
// and read errors as one reader from the first byte to the last.
//
// The first `parallelFromBytes` go to one reader into the graph as on one
// CPU, so that a short stream never starts a thread. If more come, the graph
// takes over what it has (see Graph::startConcurrentBuild) on the pool that
// `startPool` makes, and the rest is read by worker 0 in pieces of at most
// about `pieceBytes` (smaller while little has come), cut at line ends,
// which the other workers parse as they arrive and chain in order as the
// pieces of a file are.
//
// Whenever the stream has no bytes ready, what has come is cut at its last
// whitespace and parsed, and the reader waits for the chain before it waits
// for the stream: so a bad record that has arrived ends the input at once,
// however long the writer then pauses or whatever error follows.
LoadOutcome loadStream(InterruptibleSource& source, Graph& graph, std::uint64_t parallelFromBytes,
                       std::uint64_t pieceBytes, std::size_t blockBytes,
                       const std::function<ThreadPool&()>& startPool);

}  // namespace mstweight
