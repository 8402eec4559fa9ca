#include "graph/graph.hpp"

namespace mstweight {

void Graph::addEdge(std::string_view name1, std::string_view name2, std::int32_t weight) {
  const std::uint32_t first = names_.intern(name1);
  const std::uint32_t second = names_.intern(name2);
  // A self-loop can never join a tree, and no other pair's weight depends on
  // it, so only its vertex is kept.
  if (first == second) return;
  edges_.push_back({first, second, weight});
}

}  // namespace mstweight
