#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

// Memory handed back to the system before its array is freed. Where the
// system has no call for it, memory stays until the array is freed, and small
// pages come from malloc.
namespace mstweight::pages {

// Gives back [begin, begin + bytes), both multiples of the page size, inside
// a private anonymous mapping; the range reads as zeros afterwards.
inline void release(void* begin, std::size_t bytes) {
#if defined(__linux__)
  ::madvise(begin, bytes, MADV_DONTNEED);
#else
  (void)begin;
  (void)bytes;
#endif
}

// Makes [begin, begin + bytes) resident and writable now, in one call rather
// than a fault a page; a hint: where refused, the pages fault in as usual.
inline void prefault(void* begin, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  ::madvise(begin, bytes, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)bytes;
#endif
}

inline std::size_t size() {
#if defined(__linux__)
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
#else
  return 4096;
#endif
}

// `bytes` of memory in small pages, never huge ones.
inline void* mapSmall(std::size_t bytes) {
#if defined(__linux__)
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  ::madvise(data, bytes, MADV_NOHUGEPAGE);
  return data;
#else
  void* data = std::malloc(bytes);
  if (data == nullptr) throw std::bad_alloc();
  return data;
#endif
}

inline void unmapSmall(void* data, std::size_t bytes) {
#if defined(__linux__)
  ::munmap(data, bytes);
#else
  (void)bytes;
  std::free(data);
#endif
}

}  // namespace mstweight::pages
