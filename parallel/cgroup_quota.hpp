#pragma once

#include <cstdint>
#include <string>

namespace mstweight {

// Where the cgroup CPU quota and memory limit of this process are read from:
// its membership list and the mount of the cgroup file systems (cgroup v1 has
// its cpu controller at cpu/ or cpu,cpuacct/ below it, its memory controller
// at memory/). Plain file reads, no system calls; tests point them at a tree
// of their own.
struct CgroupFiles {
  std::string membership = "/proc/self/cgroup";
  std::string root = "/sys/fs/cgroup";
};

// The CPUs a cgroup CPU quota allows, rounded up: the tightest cpu.max from
// the process's cgroup v2 up to the root, or else the cgroup v1 cpu
// controller's cpu.cfs_quota_us per cpu.cfs_period_us. 0 for no quota, and
// for files that are missing or say nothing readable.
unsigned cgroupCpuLimit(const CgroupFiles& files);

// The bytes a cgroup memory limit allows: the tightest memory.max from the
// process's cgroup v2 up to the root, or else the cgroup v1 memory
// controller's memory.limit_in_bytes (which says no limit with a number near
// 2^63). 0 for no limit, and for files that are missing or say nothing
// readable.
std::uint64_t cgroupMemoryLimit(const CgroupFiles& files);

}  // namespace mstweight
