#pragma once

namespace mstweight {

// How many CPUs this process may use at once: those of its affinity mask
// (taskset, cpusets), no more than a cgroup CPU quota allows (cpu.max, or
// cpu.cfs_quota_us under cgroup v1), rounded up. At least 1. Where the system
// says neither, the number of CPUs the C++ runtime reports.
unsigned usableCpus();

}  // namespace mstweight
