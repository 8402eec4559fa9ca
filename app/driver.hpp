#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace mstweight {

// The whole program behind main(): the command line, the choice of how the
// input is read (one reader, a file in pieces, a stream in pieces), and the
// one line of output; with the shape of a run that tests can change.

// How a run spreads its work over threads. The program always runs with the
// defaults; tests shrink them so that small inputs take the parallel path and
// put piece boundaries everywhere.
struct RunShape {
  // Threads to use; 0 for the CPUs the process may run on.
  unsigned workers = 0;
  // Regular files shorter than this are read by one thread, and so are the
  // first bytes of a stream, up to this many or 1 MiB, whichever is less:
  // there, starting threads costs more than they save (measured, see
  // docs/performance.md).
  std::uint64_t parallelFromBytes = std::uint64_t{4} << 20;
  // Length of the pieces of a file or stream read at once; 0 to choose.
  std::uint64_t pieceBytes = 0;
  // The buffer of each piece's reader: small enough that what a read
  // copies in is still in the core's cache when it is parsed, and that the
  // workers' buffers weigh little. Against 1 MiB, 1M records on 15 CPUs
  // took 0.93x the time and 21 MB against 34, 10M records 0.98x and 133 MB
  // against 148; 32 to 256 KiB did about as well.
  std::size_t blockBytes = std::size_t{64} << 10;
  // Whether a file read in pieces is read around the page cache whatever
  // its size and the memory beside it.
  bool alwaysAroundCache = false;
};

// The whole program: checks the arguments, reads the edge list named by the
// single argument and writes one line to `out`: the usage line, a failure
// line, or the weight of the minimum spanning forest. Returns the exit
// status, which is 0 in every case.
int runMstweight(int argc, const char* const* argv, std::FILE* out);
int runMstweight(int argc, const char* const* argv, std::FILE* out, const RunShape& shape);

}  // namespace mstweight
