#pragma once

#include <cstdio>

namespace mstweight {

// The whole program: checks the arguments, reads the edge list named by the
// single argument and writes one line to `out`: the usage line, a failure
// line, or the weight of the minimum spanning forest. Returns the exit
// status, which is 0 in every case.
int runMstweight(int argc, const char* const* argv, std::FILE* out);

}  // namespace mstweight
