#pragma once

namespace mstweight {

// Has the C library give every large block (a read buffer, a piece of a
// stream) its own mapping, returned to the system when freed. Where threads
// allocate and free such blocks, glibc by default raises its mapping
// threshold after the first free and then serves them from per-thread heaps,
// which keep much of what is freed: a 50M-record stream read on 15 threads
// peaked at 1.19-1.37 GiB resident that way, against 1.11-1.12 GiB with the
// blocks mapped (three runs each). Where the C library has no such setting,
// it does nothing.
void keepLargeBlocksMapped();

// Under an address-space limit, has threads started from now on take less
// of it: one C library heap for all instead of one each, and 1 MiB stacks
// instead of 8. Where there is no limit, or no such setting, it does nothing.
void spareAddressSpaceForThreads();

}  // namespace mstweight
