// The phase laps of a build that keeps them.
#include "parallel/phase_laps.hpp"

#ifdef MSTWEIGHT_PHASE_LAPS

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace mstweight {

namespace {

using Clock = std::chrono::steady_clock;

struct Phase {
  // Only the pointer is kept, not the text, so the name must stay valid until writeLaps prints it
  // at exit.
  const char* name;
  double seconds;
};

struct Laps {
  std::mutex mutex;
  Clock::time_point last = Clock::now();  // at static initialisation: the start
  std::vector<Phase> phases;

  void charge(const char* phase) {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - last).count();
    last = now;
    // Laps of a, b and a taken 2, 3 and 7 s after the start leave a with 2 + 4 = 6 s and b with 1
    // s.
    for (Phase& known : phases) {
      if (std::strcmp(known.name, phase) == 0) {
        known.seconds += seconds;
        return;
      }
    }
    phases.push_back({phase, seconds});
  }
};

Laps& laps() {
  static Laps* const kept = new Laps;  // never destroyed: laps may come during exit
  return *kept;
}

// Starts the clock during static initialisation; otherwise the first lap would create it and be
// charged almost nothing.
const bool kStartTaken = [] {
  laps();
  return true;
}();

void writeLaps() {
  Laps& all = laps();
  const std::lock_guard lock(all.mutex);
  // This may append to phases, so it comes before the loop over them.
  all.charge("teardown");
  for (const Phase& phase : all.phases)
    std::fprintf(stderr, "%s %.6f\n", phase.name, phase.seconds);
}

}  // namespace

void lapPhase(const char* phase) {
  static const bool kRegistered = std::atexit(writeLaps) == 0;
  (void)kRegistered;
  (void)kStartTaken;
  Laps& all = laps();
  const std::lock_guard lock(all.mutex);
  all.charge(phase);
}

}  // namespace mstweight

#endif
