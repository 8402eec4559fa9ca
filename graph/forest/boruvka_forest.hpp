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
// Memory beside the buckets: 18 bytes a vertex, and for the light step (see
// BoruvkaSchedule) at most some 30 MB.
std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool);

// How the rounds go; the defaults are the program's, tests vary them.
struct BoruvkaSchedule {
  // Once this many components or fewer are left, one scan gathers the
  // lightest edge between each two of them, in a matrix per worker, and
  // Prim's algorithm on that matrix finishes (at 10M vertices and 15
  // workers, 256 took 0.27 s where rounds to the end took 0.29 s); 0 runs
  // rounds to the end. The matrices take 4 * workers * n^2 bytes.
  std::uint32_t denseFinish = 256;
  // The light step, taken once, where a round has at most `lightFrom`
  // components and at least `lightWhen` times as many edges as the step
  // gathers: one scan gathers the edges below a weight drawn from a sample,
  // some `lightShare` a component, and Kruskal's algorithm on one thread
  // joins the components along them; the rounds go on with the trees as
  // components, within which most other edges now lie. A `lightShare` of 0
  // never takes it. In place of the rounds from 13K components on, the 50M
  // uniform graph's forest (15 workers) took 0.31 s instead of 0.36, and
  // whole runs of 1M to 50M records 0.93-0.97x the time; a share of 4 from
  // 131072 components gathered more than the one thread sorted fast.
  std::uint32_t lightFrom = 65536;
  std::uint32_t lightShare = 3;
  std::uint32_t lightWhen = 16;
  // Where the edges gathered come to more than this many times the aim (a
  // sample that misjudged their weights), the step gives up and the round
  // runs as it would have.
  std::uint32_t lightRoom = 4;
};

std::int64_t boruvkaTotal(EdgeBuckets&& edges, ThreadPool& pool, const BoruvkaSchedule& schedule);

}  // namespace mstweight
