#pragma once

namespace mstweight {

// Wall-clock laps of a run's phases, for finding where its time goes on
// 1, 2, 4, ... CPUs (bench/phase_table.sh). Only a build configured with
// MSTWEIGHT_PHASE_LAPS=ON (the `laps` preset) keeps them: there each lap
// charges the time since the one before to `phase` (laps of one name add up),
// and at exit the phases go to standard error, one a line, "phase seconds",
// with the time from the last lap to exit as "teardown". Elsewhere a lap is
// nothing at all. Laps are taken by the thread that runs the schedule, never
// inside a parallel loop.
#ifdef MSTWEIGHT_PHASE_LAPS
void lapPhase(const char* phase);
#else
inline void lapPhase(const char* /*phase*/) {}
#endif

}  // namespace mstweight
