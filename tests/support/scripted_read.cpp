// Preloaded into the binary under test (LD_PRELOAD): read(2) on any
// descriptor above standard error returns the bytes of MSTWEIGHT_READ_SCRIPT
// in one piece, and every read after them fails with EIO. This is a device
// that errs only once the reader asks past what it delivered.

// With fortification glibc defines read() inline in <unistd.h>, and clang
// then rejects this definition as a second one; the library only forwards
// or fills buffers of the size it is given, so it is built without.
#undef _FORTIFY_SOURCE
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char* scriptLeft = nullptr;
bool scriptLoaded = false;

}  // namespace

extern "C" ssize_t read(int descriptor, void* into, std::size_t capacity) {
  if (descriptor <= STDERR_FILENO) return syscall(SYS_read, descriptor, into, capacity);
  if (!scriptLoaded) {
    scriptLeft = std::getenv("MSTWEIGHT_READ_SCRIPT");
    scriptLoaded = true;
  }
  const std::size_t left = scriptLeft == nullptr ? 0 : std::strlen(scriptLeft);
  if (left == 0) {
    errno = EIO;
    return -1;
  }
  const std::size_t n = std::min(left, capacity);
  std::memcpy(into, scriptLeft, n);
  scriptLeft += n;
  return static_cast<ssize_t>(n);
}
