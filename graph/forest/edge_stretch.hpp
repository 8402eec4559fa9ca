#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/forest/keyed_edge.hpp"
#include "graph/forest/lightest_edge_word.hpp"

namespace mstweight {

// A stretch of edges between components, the unit of work of an offer pass;
// its live edges are compacted to the front.
struct EdgeStretch {
  KeyedEdge* begin;
  std::size_t live;
};

// The offer pass over one stretch: each live edge takes its ends' labels in
// the round from `labels`, is dropped where they are one, and otherwise keeps
// them and offers itself to both ends' words. The labels are fetched
// 2 * kAhead edges ahead, the words they lead to kAhead.
template <std::size_t kAhead>
void offerStretch(EdgeStretch& stretch, const std::uint32_t* labels, std::uint64_t* words) {
  KeyedEdge* edges = stretch.begin;
  const std::size_t live = stretch.live;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < live; ++i) {
    if (i + 2 * kAhead < live) {
      __builtin_prefetch(&labels[edges[i + 2 * kAhead].a]);
      __builtin_prefetch(&labels[edges[i + 2 * kAhead].b]);
    }
    if (i + kAhead < live) {
      __builtin_prefetch(&words[labels[edges[i + kAhead].a]], 1);
      __builtin_prefetch(&words[labels[edges[i + kAhead].b]], 1);
    }
    const KeyedEdge edge{edges[i].key, labels[edges[i].a], labels[edges[i].b]};
    if (edge.a == edge.b) continue;  // internal now: dropped
    edges[kept++] = edge;
    offerEdge(words[edge.a], edgeWord(edge.key, edge.b));
    offerEdge(words[edge.b], edgeWord(edge.key, edge.a));
  }
  stretch.live = kept;
}

// Drops the stretches an offer pass has emptied.
inline void dropEmptyStretches(std::vector<EdgeStretch>& stretches) {
  std::erase_if(stretches, [](const EdgeStretch& s) { return s.live == 0; });
}

}  // namespace mstweight
