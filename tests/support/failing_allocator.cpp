/*
 * Counts a program's heap and mapping requests between start() and stop(), and makes the ones
 * chosen by the plan fail. Wrappers that obtain memory ask failNext() before they reach the real
 * function, so an injected failure leaves existing blocks and mappings untouched. Successful calls
 * then adjust the shared counters, and the releasing calls adjust them back. Operator new and
 * delete go straight to the real malloc and free, which keeps one request from counting twice.
 * While disarmed, everything passes through uncounted.
 */
#include "support/failing_allocator.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <exception>
#include <new>

// The linker's --wrap=name sends the calls of `name` to __wrap_name and
// makes __real_name the original, so these names are fixed.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* data, std::size_t size);
void __real_free(void* data);
void* __real_mmap(void* address, std::size_t length, int protection, int flags, int fd,
                  off_t offset);
void* __real_mremap(void* old, std::size_t oldLength, std::size_t newLength, int flags, ...);
int __real_munmap(void* address, std::size_t length);
void* __real___cxa_allocate_exception(std::size_t size) noexcept;
}

namespace mstweight::testing::allocations {
namespace {

// Atomic: the program allocates from several threads at once. Which
// allocation is the k-th then depends on the schedule, but every one counts.
std::atomic<bool> armed{false};
// Not atomic: start() fills it before the release store to `armed`, and readers look at it only
// after an acquire load has returned true. So start() must not run while counting is already on.
Plan plan;
std::atomic<std::size_t> made{0};
// Signed, because a block taken before start() and freed after it brings the count below zero.
std::atomic<long long> live{0};
std::atomic<long long> mappedBytes{0};

// Counts one allocation; true if it is to fail.
bool failNext() {
  if (!armed.load(std::memory_order_acquire)) return false;
  // fetch_add returns the old value, so the first request gets k = 1. With failFrom = 3, requests
  // 1 and 2 pass and 3 fails; 4 passes again unless the plan is persistent.
  const std::size_t k = made.fetch_add(1) + 1;
  return plan.failFrom != 0 && (k == plan.failFrom || (plan.persistent && k > plan.failFrom));
}

void taken(const void* data) {
  if (armed.load(std::memory_order_acquire) && data != nullptr) live.fetch_add(1);
}

void givenBack(const void* data) {
  if (armed.load(std::memory_order_acquire) && data != nullptr) live.fetch_sub(1);
}

void mapped(long long bytes) {
  if (armed.load(std::memory_order_acquire)) mappedBytes.fetch_add(bytes);
}

void* tryNewBlock(std::size_t size) {
  if (failNext()) return nullptr;
  // malloc(0) may return null, which newBlock() would take for a failure and throw; asking for one
  // byte rules that out.
  void* data = __real_malloc(size == 0 ? 1 : size);
  taken(data);
  return data;
}

void* newBlock(std::size_t size) {
  void* data = tryNewBlock(size);
  if (data == nullptr) throw std::bad_alloc();
  return data;
}

void deleteBlock(void* data) {
  givenBack(data);
  __real_free(data);
}

}  // namespace

void start(Plan newPlan) {
  plan = newPlan;
  made = 0;
  live = 0;
  mappedBytes = 0;
  armed.store(true, std::memory_order_release);
}

Tally stop() {
  // A thread already past its check of `armed` can still change a counter after this, so the tally
  // is exact only once other threads have stopped allocating. Blocks freed later stay in `live`.
  armed.store(false, std::memory_order_release);
  return Tally{made.load(), live.load(), mappedBytes.load()};
}

}  // namespace mstweight::testing::allocations

namespace allocations = mstweight::testing::allocations;

extern "C" {

void* __wrap_malloc(std::size_t size) {
  if (allocations::failNext()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* data = __real_malloc(size);
  allocations::taken(data);
  return data;
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
  if (allocations::failNext()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* data = __real_calloc(count, size);
  allocations::taken(data);
  return data;
}

void* __wrap_realloc(void* data, std::size_t size) {
  if (allocations::failNext()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* moved = __real_realloc(data, size);
  // Resizing keeps one block one block; only a call with null, which acts as malloc, adds to the
  // count.
  if (data == nullptr) allocations::taken(moved);
  return moved;
}

void __wrap_free(void* data) {
  allocations::givenBack(data);
  __real_free(data);
}

void* __wrap_mmap(void* address, std::size_t length, int protection, int flags, int fd,
                  off_t offset) {
  if (allocations::failNext()) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  void* data = __real_mmap(address, length, protection, flags, fd, offset);
  if (data != MAP_FAILED) allocations::mapped(static_cast<long long>(length));
  return data;
}

void* __wrap_mremap(void* old, std::size_t oldLength, std::size_t newLength, int flags, ...) {
  void* newAddress = nullptr;
  // The fifth argument is there to read only with MREMAP_FIXED; fetching it otherwise would be
  // undefined.
  if ((flags & MREMAP_FIXED) != 0) {
    std::va_list rest;
    va_start(rest, flags);
    newAddress = va_arg(rest, void*);
    va_end(rest);
  }
  if (allocations::failNext()) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  void* moved = __real_mremap(old, oldLength, newLength, flags, newAddress);
  if (moved != MAP_FAILED) {
    // Converted before subtracting, since unsigned lengths would wrap on shrinking: 4 MiB to 2 MiB
    // must add -2097152.
    allocations::mapped(static_cast<long long>(newLength) - static_cast<long long>(oldLength));
  }
  return moved;
}

int __wrap_munmap(void* address, std::size_t length) {
  const int result = __real_munmap(address, length);
  // Unmapping is neither numbered as a request nor made to fail; a failed call leaves the bytes
  // counted.
  if (result == 0) allocations::mapped(-static_cast<long long>(length));
  return result;
}

// What the runtime does when it cannot allocate an exception object.
void* __wrap___cxa_allocate_exception(std::size_t size) noexcept {
  // Independent of failFrom: while armed, any throw routed here ends the program, the bad_alloc
  // from newBlock() included.
  if (allocations::armed.load(std::memory_order_acquire) && allocations::plan.exceptionsFail) {
    std::terminate();
  }
  return __real___cxa_allocate_exception(size);
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)

// Every replaceable form without an alignment argument; the project
// allocates nothing over-aligned.
void* operator new(std::size_t size) { return allocations::newBlock(size); }
void* operator new[](std::size_t size) { return allocations::newBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return allocations::tryNewBlock(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return allocations::tryNewBlock(size);
}
void operator delete(void* data) noexcept { allocations::deleteBlock(data); }
void operator delete[](void* data) noexcept { allocations::deleteBlock(data); }
void operator delete(void* data, std::size_t /*size*/) noexcept { allocations::deleteBlock(data); }
void operator delete[](void* data, std::size_t /*size*/) noexcept {
  allocations::deleteBlock(data);
}
void operator delete(void* data, const std::nothrow_t& /*unused*/) noexcept {
  allocations::deleteBlock(data);
}
void operator delete[](void* data, const std::nothrow_t& /*unused*/) noexcept {
  allocations::deleteBlock(data);
}
