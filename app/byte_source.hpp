#pragma once

#include <cstddef>
#include <cstdint>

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

// Where the parallel reader gets its bytes: a regular file, or memory in
// tests. Any byte can be read at any time, from several threads at once.
class PositionalSource {
 public:
  virtual ~PositionalSource() = default;
  // Reads up to `capacity` bytes at `offset` into `into`: returns how many
  // (at least one while data remains there), 0 at the end of the input, or
  // -1 on a read error.
  virtual std::ptrdiff_t readAt(char* into, std::size_t capacity, std::uint64_t offset) = 0;
};

}  // namespace mstweight
