#pragma once

#include <sys/resource.h>

namespace mstweight {

// Whether the process runs under an address-space limit (ulimit -v). Under
// one every mapping counts, resident or not: memory given back inside a
// mapping must leave the address space too, and reservations that cost
// nothing otherwise (a thread's stack and heap, an array's spare capacity)
// can fail a run whose resident memory would fit. Read once.
inline bool addressSpaceLimited() {
#if defined(RLIMIT_AS)
  static const bool limited = [] {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  }();
  return limited;
#else
  return false;
#endif
}

}  // namespace mstweight
