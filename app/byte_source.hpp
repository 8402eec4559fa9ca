#pragma once

#include <cstddef>

namespace mstweight {

// Where the edge-list reader gets its bytes: a file, a pipe, or memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes into `into`: returns how many (at least one
  // while data remains), 0 at the end of the input, or -1 on a read error.
  virtual std::ptrdiff_t readSome(char* into, std::size_t capacity) = 0;
};

}  // namespace mstweight
