#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/input_file.hpp"

namespace mstweight {

// What a few small reads spread over a regular file tell of it before it is
// loaded: about how many records it holds, and some of its names.
struct FileSample {
  std::uint64_t records = 0;
  // The file's first token, then the first two tokens of some lines of three
  // in each read: names, where the lines are records.
  std::vector<std::string> names;
};

FileSample sampleFile(InputFile& file);

}  // namespace mstweight
