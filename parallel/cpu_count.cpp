// How many CPUs and threads this process may use: its affinity mask, capped
// by the cgroup quota (cgroup_quota.hpp), and the address-space limit.
#include "parallel/cpu_count.hpp"

#include "parallel/cgroup_quota.hpp"

#if defined(__linux__)
#include <sched.h>
#endif
#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <thread>

namespace mstweight {

namespace {

#if defined(__linux__)

unsigned affinityCpus() {
  // A mask large enough for any machine this will meet; CPU_ALLOC grows it.
  for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    const bool ok = sched_getaffinity(0, bytes, set) == 0;
    const int count = ok ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (ok) return static_cast<unsigned>(count);
  }
  return 0;
}

#endif

}  // namespace

unsigned usableCpus() {
  unsigned cpus = 0;
#if defined(__linux__)
  cpus = affinityCpus();
  const unsigned quota = cgroupCpuLimit(CgroupFiles{});
  if (quota != 0 && (cpus == 0 || quota < cpus)) cpus = quota;
#endif
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return std::max(1U, cpus);
}

unsigned usableWorkers() {
  unsigned workers = usableCpus();
#if defined(RLIMIT_AS)
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const unsigned long long room = limit.rlim_cur / kAddressSpacePerWorker;
    if (room < workers) workers = room == 0 ? 1 : static_cast<unsigned>(room);
  }
#endif
  return workers;
}

}  // namespace mstweight
