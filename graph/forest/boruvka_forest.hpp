#pragma once

#include <cstdint>

#include "graph/pairs/edge_buckets.hpp"
#include "parallel/thread_pool.hpp"

namespace mstweight {

// Total weight of a minimum spanning forest of `edges`, by Borůvka rounds on
// `pool`'s workers. Exact in 64 bits, and the same for any worker count and
// schedule. The buckets are consumed: each round compacts them in place,
// dropping the pairs that have become internal to a component, and they are
// freed on return.
//
// Memory beside the buckets: 18 bytes a vertex, for the light step (see
// BoruvkaSchedule) at most 12 bytes for each of `lightRoom` times the edges
// it aims at, and 4 bytes a component, and for the flat edges room for 12
// bytes for each live entry, at most `flatShare` of one a vertex, of which
// the pages written count; the buckets are freed once the flat edges are
// written.
std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool);

// How the rounds go; the defaults are the program's, tests vary them.
struct BoruvkaSchedule {
  // Once this many components or fewer are left, one scan gathers the
  // lightest edge between each two of them, in a matrix per worker, and
  // Prim's algorithm on that matrix finishes (at 10M vertices and 15
  // workers, 256 took 0.27 s where rounds to the end took 0.29 s); 0 runs
  // rounds to the end. The matrices take 4 * workers * n^2 bytes.
  std::uint32_t denseFinish = 256;
  // Once the live entries are at most this share of the rows the scans walk
  // (each scan reads the bounds of every row, live or not), a round's scan
  // copies those that join two components into a flat list of edges, and
  // the rounds after scan that instead, to the end, with no last step; 0
  // never. A 10M-vertex path has 1.1M entries left after three rounds, and
  // its next six rounds took 1.1 to 3.5 ms each on 15 CPUs, the last step
  // some 4 more.
  double flatShare = 0.125;
  // The light step, where a round has at most `lightFrom` components and
  // at least `lightWhen` times as many edges as the step aims at: the
  // round's scan also gathers the edges below a weight drawn from a sample,
  // some `lightShare` a component of the next round (taken to be a quarter
  // as many), and after the round Borůvka's algorithm on those edges alone
  // joins the components along them; the rounds go on with its trees as
  // components, within which most other edges now lie, and may take the
  // step again (see `lightAgainFrom`). A `lightShare` of 0 never takes it. On
  // 15 workers the forest took 0.88x the time of a step taken once from
  // 65536 components, with a scan of its own and one thread, at 50M uniform
  // records, 0.84-0.98x on R-MAT, 0.94x at 10M and 1.06x at 1M. Shares of 3
  // and 8 (from 8 and 6 times the aim) took 1.08x and 1.0x this one's
  // forest time at 50M, and 8 took 1.7x at 1M.
  std::uint32_t lightFrom = ~std::uint32_t{0};
  std::uint32_t lightShare = 4;
  std::uint32_t lightWhen = 8;
  // Right after a light step, the next round gathers for another only where
  // at least this many trees are left; else one ordinary round comes first.
  // A billion records (200M vertices) had 65K to 490K trees left after the
  // first step, and the forest took 4.4-5.6 s with the round's gather
  // against 5.2-6.8 s without; on fewer trees, as at 1M to 50M records, the
  // second step cost more than the round it saved.
  std::uint32_t lightAgainFrom = 65536;
  // Where the edges gathered come to more than this many times the aim (a
  // sample that misjudged their weights), the step gives up and the round
  // runs as it would have.
  std::uint32_t lightRoom = 4;
  // Below this many edges gathered, Kruskal's algorithm on one thread joins
  // the components, else Borůvka's rounds on the workers, whose start-ups
  // cost more than the work on few edges. On 15 workers the 10M uniform
  // graph's step (some 170K edges) took its forest 0.95x the time on the
  // workers; at 1M (some 20K) the two were alike.
  std::uint32_t lightOneThreadBelow = 1U << 16;
};

std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool, const BoruvkaSchedule& schedule);

}  // namespace mstweight
