#include "app/driver.hpp"

#include <charconv>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

#include "app/edge_list_reader.hpp"
#include "app/input_file.hpp"
#include "app/out_of_memory_line.hpp"
#include "graph/graph.hpp"

namespace mstweight {

namespace {

// Shown when the platform passes no program name. Linux turns an empty
// argument vector into one whose entry 0 is "", so an empty name counts as
// none too.
constexpr std::string_view kDefaultProgramName = "mstweight";

void writeLine(std::FILE* out, std::string_view text) {
  OutOfMemoryLine::lineBegun();
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

void writeUsage(std::FILE* out, const char* programName) {
  const std::string_view name = programName != nullptr && *programName != '\0'
                                    ? std::string_view(programName)
                                    : kDefaultProgramName;
  OutOfMemoryLine::lineBegun();
  std::fputs("Usage: ", out);
  std::fwrite(name.data(), 1, name.size(), out);
  writeLine(out, " <filename>");
}

void writeTotal(std::FILE* out, std::int64_t total) {
  // to_chars ignores the locale: no digit grouping, whatever LANG says.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, total);
  writeLine(out, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

}  // namespace

int runMstweight(int argc, const char* const* argv, std::FILE* out) {
  const OutOfMemoryLine lastResort(out);
  if (argc != 2) {
    writeUsage(out, argc > 0 ? argv[0] : nullptr);
    return 0;
  }
  InputFile inFile(argv[1]);
  if (!inFile.isOpen()) {
    writeLine(out, "Failed to open file.");
    return 0;
  }
  try {
    Graph graph;
    graph.expectInputBytes(inFile.sizeHint());
    EdgeListReader reader(inFile);
    const EdgeListReader::Outcome outcome = reader.forEachBatch(
        [&graph](std::span<const EdgeRecord> records) { graph.addEdges(records); });
    inFile.close();
    if (outcome == EdgeListReader::Outcome::readError) {
      writeLine(out, "Failed to read file.");
      return 0;
    }
    writeTotal(out, std::move(graph).minimumSpanningWeight());
  } catch (const std::bad_alloc&) {
    // Everything the run allocated is gone by now, so the line can be written.
    // Where not even the exception could be allocated, lastResort writes it.
    writeLine(out, "Not enough memory.");
  }
  return 0;
}

}  // namespace mstweight
