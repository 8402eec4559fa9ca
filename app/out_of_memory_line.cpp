#include "app/out_of_memory_line.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>

namespace mstweight {

namespace {

// The handler gets no arguments, so what it needs is kept here. One run at a
// time; its threads may terminate at once, and only the first writes.
int lineDescriptor = -1;
std::atomic<bool> aLineWasBegun{false};
std::terminate_handler previousHandler = nullptr;

// Terminating with no exception in flight happens, in this program, only when
// the runtime cannot allocate an exception object (in any of its threads),
// and all it ever throws here is std::bad_alloc.
bool terminatingForMemory() {
  if (!std::current_exception()) return true;
  try {
    throw;  // rethrowing what is in flight allocates nothing
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Runs with no memory to spare: no stdio (whose buffer may not exist yet),
// only write(2), and _exit, which runs no destructors that might allocate.
[[noreturn]] void onTerminate() {
  // Threads that run out of memory at once all end up here: the first ends
  // the process, and the others wait for it, so that none ends it before
  // the line is written.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    while (true) ::pause();
  }
  if (!terminatingForMemory()) {
    if (previousHandler != nullptr) previousHandler();
    std::abort();
  }
  if (!aLineWasBegun.exchange(true)) {
    static constexpr char kLine[] = "Not enough memory.\n";
    const char* rest = kLine;
    std::size_t left = sizeof kLine - 1;
    while (left != 0) {
      const ssize_t wrote = ::write(lineDescriptor, rest, left);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      rest += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
  }
  ::_exit(0);
}

}  // namespace

OutOfMemoryLine::OutOfMemoryLine(std::FILE* out) {
  lineDescriptor = ::fileno(out);
  aLineWasBegun = false;
  previousHandler = std::set_terminate(onTerminate);
}

OutOfMemoryLine::~OutOfMemoryLine() {
  std::set_terminate(previousHandler);
  previousHandler = nullptr;
}

void OutOfMemoryLine::lineBegun() { aLineWasBegun = true; }

}  // namespace mstweight
