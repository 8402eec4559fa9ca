#pragma once

// Allocation-failure injection for a test executable linked with
// failing_allocator.cpp and the linker options that route the project's own
// calls of malloc, calloc, realloc, free, mmap, mremap and munmap through it
// (see tests/CMakeLists.txt); operator new and delete are replaced outright.
// The product binary is built without any of it.
#include <cstddef>

namespace mstweight::testing::allocations {

struct Plan {
  std::size_t failFrom = 0;     // the first allocation to fail, counted from 1; 0 fails none
  bool persistent = false;      // every allocation after it fails too
  bool exceptionsFail = false;  // no exception object can be allocated either
};

struct Tally {
  std::size_t made = 0;  // allocations attempted, the failed ones included
  long long live = 0;    // heap blocks taken and not yet given back
  // Bytes mapped and not yet unmapped. Counted in bytes, not calls: a mapping
  // may be given back in pieces (an over-sized one trimmed to alignment).
  long long mappedBytes = 0;
};

// Counting starts afresh; from here on allocations fail as `plan` says.
void start(Plan plan);
// Counting stops; returns the count since start().
Tally stop();

}  // namespace mstweight::testing::allocations
