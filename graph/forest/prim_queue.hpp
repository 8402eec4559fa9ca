#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "graph/records/edge.hpp"
#include "memory/pod_array.hpp"

namespace mstweight {

// The frontier of Prim's algorithm: an indexed min-heap of vertices keyed by
// the weight of the lightest known edge to the tree.
//
// On a large graph the heap and the per-vertex records live in the last-level
// cache or beyond, and every level of a sift is a dependent load, so the
// layout is chosen to need few of them:
// - 8-ary, so a sift crosses few levels; the 8 children of a node are one
//   aligned 64-byte line, so a level costs one cache miss;
// - keys sit beside ids in the heap, so comparing children chases no pointer;
// - each vertex's key and heap slot share one 8-byte record, so a relaxation
//   that does not improve costs one access.
class PrimQueue {
 public:
  struct Node {
    std::int32_t key;
    std::uint32_t vertex;
  };

  explicit PrimQueue(std::uint32_t vertexCount) {
    state_.assign(vertexCount, VertexState{});
    storage_.resize(std::size_t{vertexCount} + kPadding);
    heap_ = alignedHeap(storage_.data());
  }

  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] bool taken(std::uint32_t vertex) const { return state_[vertex].slot == kTaken; }
  [[nodiscard]] std::uint32_t top() const { return heap_[0].vertex; }

  // Asks the cache for the vertex's record ahead of a `lower` on it.
  void prefetch(std::uint32_t vertex) const { __builtin_prefetch(&state_[vertex]); }

  // Lowers the key of `vertex` to `key`, queueing it if it was not queued.
  // No effect on a vertex already taken, or when `key` is not strictly less
  // than its key; an unqueued vertex counts as having the no-edge key
  // 2147483647, so that weight never queues anything.
  void lower(std::uint32_t vertex, std::int32_t key) {
    VertexState& state = state_[vertex];
    if (key >= state.distance) return;
    state.distance = key;
    const std::size_t slot = state.slot == kNotQueued ? size_++ : state.slot;
    siftUp(slot, {key, vertex});
  }

  // Takes the queued vertex of least key out of the queue for good.
  Node takeMin() {
    const Node top = heap_[0];
    // A taken vertex's key drops below every weight, so `lower` leaves it be.
    state_[top.vertex] = {std::numeric_limits<std::int32_t>::min(), kTaken};
    if (--size_ != 0) siftDown(heap_[size_]);
    return top;
  }

 private:
  static constexpr std::uint32_t kNotQueued = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t kTaken = kNotQueued - 1;
  static constexpr std::size_t kArity = 8;
  static constexpr std::size_t kLine = 64;
  static_assert(kArity * sizeof(Node) == kLine);
  // Room to shift the array so that every group of siblings starts a line:
  // heap_[1] sits on a line boundary, so the children kArity*i+1 ..
  // kArity*i+kArity of node i do too.
  static constexpr std::size_t kPadding = 2 * kLine / sizeof(Node);

  struct VertexState {
    std::int32_t distance = kNoEdgeWeight;  // not reached yet
    std::uint32_t slot = kNotQueued;
  };

  static Node* alignedHeap(Node* storage) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage);
    const std::uintptr_t boundary = (address + sizeof(Node) + kLine - 1) / kLine * kLine;
    return storage + (boundary - address) / sizeof(Node) - 1;
  }

  void place(std::size_t slot, Node node) {
    heap_[slot] = node;
    state_[node.vertex].slot = static_cast<std::uint32_t>(slot);
  }

  void siftUp(std::size_t slot, Node node) {
    while (slot > 0) {
      const std::size_t parent = (slot - 1) / kArity;
      if (heap_[parent].key <= node.key) break;
      place(slot, heap_[parent]);
      slot = parent;
    }
    place(slot, node);
  }

  // Moves `node` down from the root to its place.
  void siftDown(Node node) {
    std::size_t slot = 0;
    while (true) {
      const std::size_t first = slot * kArity + 1;
      if (first >= size_) break;
      const std::size_t last = first + kArity < size_ ? first + kArity : size_;
      std::size_t best = first;
      for (std::size_t child = first + 1; child < last; ++child) {
        if (heap_[child].key < heap_[best].key) best = child;
      }
      if (heap_[best].key >= node.key) break;
      place(slot, heap_[best]);
      slot = best;
    }
    place(slot, node);
  }

  PodArray<VertexState> state_;
  PodArray<Node> storage_;
  Node* heap_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace mstweight
