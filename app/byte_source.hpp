#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mstweight {

// Where the edge-list reader gets its bytes: a file, a pipe, or memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes into `into`: returns how many (at least one
  // while data remains), 0 at the end of the input, or -1 on a read error.
  virtual std::ptrdiff_t readSome(char* into, std::size_t capacity) = 0;
};

// A stream whose reader, waiting for bytes, can be told to stop waiting.
class InterruptibleSource : public ByteSource {
 public:
  // Whether bytes can be read (or the end, or an error met) within
  // `milliseconds`, waiting at most that long.
  virtual bool readyWithin(int milliseconds) = 0;
  // Makes a readSome that waits, now or later, return 0 at once. Safe to
  // call from any thread.
  virtual void interrupt() = 0;
};

// Bytes already in memory (a piece of a stream, a sample), served to a reader.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::ptrdiff_t readSome(char* into, std::size_t capacity) override {
    const std::size_t n = std::min(capacity, bytes_.size());
    std::memcpy(into, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string_view bytes_;
};

// Where the parallel reader gets its bytes: a regular file, or memory in
// tests. Any byte can be read at any time, from several threads at once.
class PositionalSource {
 public:
  virtual ~PositionalSource() = default;
  // Reads up to `capacity` bytes at `offset` into `into`: returns how many
  // (at least one while data remains there), 0 at the end of the input, or
  // -1 on a read error.
  virtual std::ptrdiff_t readAt(char* into, std::size_t capacity, std::uint64_t offset) = 0;
  // Where a thread does not know where it reads next.
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  // Tells that the calling thread goes on to read [from, end) front to back,
  // and then from `then` (kUnknown if it cannot tell), so that a source may
  // read ahead of it, and no further.
  virtual void expectReadsThrough(std::uint64_t /*from*/, std::uint64_t /*end*/,
                                  std::uint64_t /*then*/) {}
  // Whether it reads ahead where told: whether telling it is worth a
  // thread's knowing where it reads next.
  [[nodiscard]] virtual bool readsAhead() const { return false; }
};

}  // namespace mstweight
