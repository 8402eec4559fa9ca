#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace mstweight {

// The frontier of Prim's algorithm: an indexed 4-ary min-heap of vertices
// keyed by the weight of the lightest known edge to the tree (`distances` in
// the textbook). Keys sit beside the ids in the heap so a sift compares
// without chasing pointers; each vertex's key and heap slot share one 8-byte
// record, so a relaxation costs one random access.
class PrimQueue {
 public:
  struct Node {
    std::int32_t key;
    std::uint32_t vertex;
  };

  explicit PrimQueue(std::uint32_t vertexCount) : state_(vertexCount) {}

  [[nodiscard]] bool empty() const { return heap_.empty(); }
  [[nodiscard]] bool taken(std::uint32_t vertex) const { return state_[vertex].slot == kTaken; }

  [[nodiscard]] std::uint32_t top() const { return heap_.front().vertex; }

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
    if (state.slot == kNotQueued) {
      state.slot = static_cast<std::uint32_t>(heap_.size());
      heap_.push_back({key, vertex});
    }
    siftUp(state.slot, {key, vertex});
  }

  // Takes the queued vertex of least key out of the queue for good.
  Node takeMin() {
    const Node top = heap_.front();
    // A taken vertex's key drops below every weight, so `lower` leaves it be.
    state_[top.vertex] = {std::numeric_limits<std::int32_t>::min(), kTaken};
    const Node last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) siftDown(0, last);
    return top;
  }

 private:
  static constexpr std::uint32_t kNotQueued = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t kTaken = kNotQueued - 1;
  static constexpr std::size_t kArity = 4;

  struct VertexState {
    std::int32_t distance = std::numeric_limits<std::int32_t>::max();
    std::uint32_t slot = kNotQueued;
  };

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

  void siftDown(std::size_t slot, Node node) {
    const std::size_t size = heap_.size();
    while (true) {
      const std::size_t first = slot * kArity + 1;
      if (first >= size) break;
      const std::size_t last = first + kArity < size ? first + kArity : size;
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

  std::vector<VertexState> state_;
  std::vector<Node> heap_;
};

}  // namespace mstweight
