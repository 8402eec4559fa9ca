#pragma once

#include <cstdio>

namespace mstweight {

// The last resort for an allocation that fails so badly that not even the
// std::bad_alloc reporting it can be allocated: the C++ runtime then calls
// std::terminate instead of throwing. While an OutOfMemoryLine is alive, a
// termination with no exception in flight, or with a std::bad_alloc in
// flight, writes "Not enough memory." to `out` and ends the process with
// status 0, unless the run's one line was begun already; then it ends the
// process without writing. Any other termination goes on to the handler that
// was installed before.
class OutOfMemoryLine {
 public:
  explicit OutOfMemoryLine(std::FILE* out);
  OutOfMemoryLine(const OutOfMemoryLine&) = delete;
  OutOfMemoryLine& operator=(const OutOfMemoryLine&) = delete;
  ~OutOfMemoryLine();

  // To be called before the first byte of the run's line is written: a line
  // must never follow part of another.
  static void lineBegun();
};

}  // namespace mstweight
