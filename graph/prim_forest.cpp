#include "graph/prim_forest.hpp"

#include "graph/prim_queue.hpp"

namespace mstweight {

std::int64_t primTotal(const Adjacency& adjacency, std::uint32_t vertexCount) {
  PrimQueue queue(vertexCount);
  std::int64_t total = 0;
  // Each untaken vertex, in id order, roots the next tree of the forest once
  // the previous tree can grow no further.
  for (std::uint32_t startVertex = 0; startVertex < vertexCount; ++startVertex) {
    if (queue.taken(startVertex)) continue;
    queue.lower(startVertex, 0);
    while (!queue.empty()) {
      const PrimQueue::Node best = queue.takeMin();
      total += best.key;
      const std::uint32_t bestVertex = best.vertex;
      const std::uint64_t begin = adjacency.neighboursBegin(bestVertex);
      const std::uint64_t end = adjacency.neighboursEnd(bestVertex);
      for (std::uint64_t i = begin; i < end; ++i) queue.prefetch(adjacency.entries[i].neighbour);
      // The vertex now on top is most often the next one taken: start
      // fetching its adjacency while this one's neighbours are relaxed.
      if (!queue.empty()) {
        __builtin_prefetch(adjacency.entries.data() + adjacency.neighboursBegin(queue.top()));
      }
      for (std::uint64_t i = begin; i < end; ++i) {
        const auto [adjacentVertex, weight] = adjacency.entries[i];
        queue.lower(adjacentVertex, weight);
      }
    }
  }
  return total;
}

}  // namespace mstweight
