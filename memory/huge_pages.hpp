#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace mstweight {

// Large arrays are mapped straight from the kernel in whole 2 MiB units, on
// 2 MiB boundaries, and marked for transparent huge pages. The graph's big
// arrays are read at random (hash slots, adjacency, per-vertex records); with
// 4 KiB pages nearly every such access also misses the TLB, and faulting the
// pages in costs more. Measured: 14% faster on a 1M-record graph and 20% on a
// 1.9M-record grid than with 4 KiB pages.
//
// A huge page can cost more to fault in than its small pages do. A virtual
// machine whose guest hands free memory back to the host (free page
// reporting, which gives back free 2 MiB blocks after 2 s) faults each back
// in on the host: here 15 threads first touching 1 GiB took 0.28-0.34 ms a
// MiB on huge pages and 0.07 on small ones, while one thread touching huge
// pages its process had just freed took 0.04. Arrays written front to back
// therefore go on small pages (PodArray::preferSmallPages).
//
// Linux from 6.7 puts mappings whose length is a multiple of 2 MiB on a 2 MiB
// boundary by itself; older kernels (and emulators) need not, so a mapping
// that comes back unaligned is made again with room to trim to a boundary.
// Where the system has no anonymous mappings this is malloc, and where it has
// no mremap or no huge-page hint, growth copies or the hint is left out.
namespace hugepages {

// MSTWEIGHT_NO_MMAP and MSTWEIGHT_NO_MREMAP build the fallbacks on a system
// that has the calls, so that tests can run them.
#if defined(MAP_ANONYMOUS) && !defined(MSTWEIGHT_NO_MMAP)
#define MSTWEIGHT_MMAP 1
#if defined(MREMAP_MAYMOVE) && defined(MREMAP_FIXED) && !defined(MSTWEIGHT_NO_MREMAP)
#define MSTWEIGHT_MREMAP 1
#endif
#endif

#ifdef MSTWEIGHT_MMAP
inline constexpr bool kMapped = true;
#else
inline constexpr bool kMapped = false;
#endif

inline constexpr std::size_t kPage = std::size_t{2} << 20;
// Below this an array stays on malloc: rounding it up to 2 MiB would cost
// more memory than the pages save.
inline constexpr std::size_t kThreshold = 2 * kPage;

inline std::size_t roundUp(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

inline bool aligned(const void* data) {
  return reinterpret_cast<std::uintptr_t>(data) % kPage == 0;
}

#ifdef MSTWEIGHT_MMAP

// `bytes` (a multiple of kPage) of zeroed memory on a kPage boundary.
inline void* map(std::size_t bytes) {
  constexpr int kProtection = PROT_READ | PROT_WRITE;
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
  void* data = ::mmap(nullptr, bytes, kProtection, kFlags, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  if (!aligned(data)) {
    ::munmap(data, bytes);
    char* wide = static_cast<char*>(::mmap(nullptr, bytes + kPage, kProtection, kFlags, -1, 0));
    if (wide == MAP_FAILED) throw std::bad_alloc();
    const std::size_t head = (kPage - reinterpret_cast<std::uintptr_t>(wide) % kPage) % kPage;
    if (head != 0) ::munmap(wide, head);
    ::munmap(wide + head + bytes, kPage - head);
    data = wide + head;
  }
#ifdef MADV_HUGEPAGE
  ::madvise(data, bytes, MADV_HUGEPAGE);  // a hint: where refused, nothing changes
#endif
  return data;
}

inline void unmap(void* data, std::size_t bytes) { ::munmap(data, bytes); }

// Takes back the huge-page hint of a mapping whose pages are not touched yet.
inline void preferSmallPages(void* data, std::size_t bytes) {
#ifdef MADV_NOHUGEPAGE
  ::madvise(data, bytes, MADV_NOHUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// The mapping `data` of oldBytes resized to newBytes (multiples of kPage),
// contents kept up to the smaller of the two, still on a kPage boundary.
inline void* remap(void* data, std::size_t oldBytes, std::size_t newBytes) {
#ifdef MSTWEIGHT_MREMAP
  // Moving page mappings instead of bytes: peak memory is the new size, not
  // old plus new.
  void* moved = ::mremap(data, oldBytes, newBytes, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) throw std::bad_alloc();
  if (aligned(moved)) return moved;
  // Moved to where the kernel liked: move it once more, onto a reservation
  // that is aligned (the move replaces the reservation's pages).
  // Should that fail, the array stays where it is, on small pages.
  void* target = nullptr;
  try {
    target = map(newBytes);
  } catch (const std::bad_alloc&) {
    return moved;
  }
  void* placed = ::mremap(moved, newBytes, newBytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (placed == MAP_FAILED) {
    unmap(target, newBytes);
    return moved;
  }
  return placed;
#else
  void* copy = map(newBytes);
  std::memcpy(copy, data, oldBytes < newBytes ? oldBytes : newBytes);
  unmap(data, oldBytes);
  return copy;
#endif
}

#else

inline void* map(std::size_t bytes) {
  void* data = std::calloc(bytes, 1);
  if (data == nullptr) throw std::bad_alloc();
  return data;
}

inline void unmap(void* data, std::size_t /*bytes*/) { std::free(data); }

inline void preferSmallPages(void* /*data*/, std::size_t /*bytes*/) {}

inline void* remap(void* data, std::size_t /*oldBytes*/, std::size_t newBytes) {
  void* moved = std::realloc(data, newBytes);
  if (moved == nullptr) throw std::bad_alloc();
  return moved;
}

#endif

}  // namespace hugepages
}  // namespace mstweight
