#include "app/file_sample.hpp"

#include <cstddef>
#include <string_view>

#include "app/whitespace_scan.hpp"

namespace mstweight {

namespace {

constexpr std::uint64_t kReads = 5;
constexpr std::size_t kReadBytes = std::size_t{1} << 16;
constexpr std::size_t kNamesPerRead = 16;

// The tokens of `text`, whitespace apart.
template <class OnToken>
void forEachToken(std::string_view text, OnToken&& onToken) {
  std::size_t i = 0;
  while (true) {
    while (i != text.size() && isSpace(text[i])) ++i;
    if (i == text.size()) return;
    const std::size_t first = i;
    while (i != text.size() && !isSpace(text[i])) ++i;
    onToken(text.substr(first, i - first));
  }
}

// The first two tokens of the whole lines of three tokens in `text`, whose
// first line may be cut, up to kNamesPerRead of them.
void addLineNames(std::string_view text, bool cutAtStart, std::vector<std::string>& names) {
  std::size_t added = 0;
  std::size_t start = 0;
  if (cutAtStart) {
    start = text.find('\n');
    if (start == std::string_view::npos) return;
    ++start;
  }
  while (added < kNamesPerRead) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return;  // the last line may be cut
    std::string_view tokens[3];
    std::size_t count = 0;
    forEachToken(text.substr(start, feed - start), [&](std::string_view token) {
      if (count < 3) tokens[count] = token;
      ++count;
    });
    if (count == 3) {
      names.emplace_back(tokens[0]);
      names.emplace_back(tokens[1]);
      added += 2;
    }
    start = feed + 1;
  }
}

}  // namespace

// The records from the tokens of five 64 KiB reads spread over the file,
// three a record: lines mean nothing to the format, and a count of line
// feeds read a file of one token a line as three times its records (its peak
// rose from 161 to 243 MB on 10M records) and one without them as none (its
// table grew from the smallest). The first lines mislead: a graph's first
// names are often its shortest (ids counted up from 1), and on a 10M-leaf
// star the first 64 KiB read as 12M records, reads from the start to the end
// as 10.7M. Names come from the same reads, as the first lines mislead about
// them too: a file of 50-byte names begins with those whose last six bytes
// are digits, and fewer than 1% of all its names are so.
FileSample sampleFile(InputFile& file) {
  FileSample sample;
  char bytes[kReadBytes];
  const std::uint64_t size = file.sizeHint();
  const std::ptrdiff_t head = file.readAt(bytes, 256, 0);
  if (head > 0) {
    const std::string_view text(bytes, static_cast<std::size_t>(head));
    std::string_view first;
    forEachToken(text, [&first](std::string_view token) {
      if (first.empty()) first = token;
    });
    // Not a token cut short by the end of the read.
    if (!first.empty() && first.data() + first.size() != text.data() + text.size()) {
      sample.names.emplace_back(first);
    }
  }
  std::uint64_t read = 0;
  std::uint64_t tokens = 0;
  for (std::uint64_t k = 0; k < kReads; ++k) {
    // Centred on (2k + 1) tenths of the file.
    const std::uint64_t centre = size / (2 * kReads) * (2 * k + 1);
    const std::uint64_t from = centre > kReadBytes / 2 ? centre - kReadBytes / 2 : 0;
    const std::ptrdiff_t got = file.readAt(bytes, kReadBytes, from);
    if (got <= 0) continue;
    read += static_cast<std::uint64_t>(got);
    forEachToken(std::string_view(bytes, static_cast<std::size_t>(got)),
                 [&tokens](std::string_view) { ++tokens; });
    addLineNames(std::string_view(bytes, static_cast<std::size_t>(got)), from != 0, sample.names);
    if (static_cast<std::uint64_t>(got) >= size) break;  // the whole file
  }
  if (tokens != 0) sample.records = size * tokens / (3 * read);
  return sample;
}

}  // namespace mstweight
