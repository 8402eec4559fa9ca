#pragma once

#include <chrono>

namespace mstweight {

// How long a thread polls for what it waits on before it sleeps. The phases
// of a run follow each other within microseconds, and waking a sleeping
// thread takes a system call and, on a virtual machine, an inter-processor
// interrupt: on 15 CPUs Borůvka's rounds on 1M records took 10.7 ms instead
// of 11.8 (an R-MAT graph's 4.9 instead of 6.2; medians of 21, interleaved).
// A thread that finds nothing in this time sleeps, so idle threads cost no
// CPU.
inline constexpr std::chrono::microseconds kSpin{50};

// Tells the processor this is a polling loop (it then spends less power and
// leaves the core to its other hardware thread).
inline void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

// Polls `done` for up to kSpin; returns whether it came true.
template <class Done>
bool spinUntil(Done&& done) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (true) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      relaxCpu();
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

}  // namespace mstweight
