#pragma once

namespace mstweight {

// How many CPUs this process may use at once: those of its affinity mask
// (taskset, cpusets), no more than a cgroup CPU quota allows (cpu.max, or
// cpu.cfs_quota_us under cgroup v1), rounded up. At least 1. Where the system
// says neither, the number of CPUs the C++ runtime reports.
unsigned usableCpus();

// Threads worth starting: usableCpus(), but under an address-space limit
// (ulimit -v) no more than one for each kAddressSpacePerWorker of it. Under
// a limit each thread reserves 1 MiB for its stack and shares the C
// library's heap (see spareAddressSpaceForThreads), and holds a few MiB of
// buffers: so a limit of 1.5 times what the threaded run holds at its peak
// still lets it run threaded, where the one-thread program, which holds
// more, could not.
inline constexpr unsigned long long kAddressSpacePerWorker = 32ULL << 20;
unsigned usableWorkers();

}  // namespace mstweight
