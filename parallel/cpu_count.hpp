#pragma once

namespace mstweight {

// How many CPUs this process may use at once: those of its affinity mask
// (taskset, cpusets), no more than a cgroup CPU quota allows (cpu.max, or
// cpu.cfs_quota_us under cgroup v1), rounded up. At least 1. Where the system
// says neither, the number of CPUs the C++ runtime reports.
unsigned usableCpus();

// Threads worth starting: usableCpus(), but under an address-space limit
// (ulimit -v) no more than one for each kAddressSpacePerWorker of it. Each
// thread reserves address space for its stack (8 MiB) and, with glibc, for a
// heap of its own (64 MiB); under a tight limit the reservations leave no
// room for the graph, and the one-thread program needs none of them.
inline constexpr unsigned long long kAddressSpacePerWorker = 256ULL << 20;
unsigned usableWorkers();

}  // namespace mstweight
