// The floor under any complete program: reads the whole file in one go,
// splits it into whitespace-separated tokens and parses every third one as a
// decimal weight, building nothing. It prints the token count and the sum of
// the weights, so that none of the work can be optimised away.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {

bool isSpace(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// The file's bytes; one read when its size is known, doubling otherwise
// (a pipe).
std::vector<char> readWholeFile(const char* path, std::FILE* file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::vector<char> bytes(error ? std::size_t{1} << 20U : static_cast<std::size_t>(size) + 1);
  std::size_t filled = 0;
  while (true) {
    filled += std::fread(bytes.data() + filled, 1, bytes.size() - filled, file);
    if (filled < bytes.size()) break;
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Usage: %s <filename>\n", argc > 0 ? argv[0] : "floor_parse");
    return 0;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[1], "rb"),
                                                             &std::fclose);
  if (!file) {
    std::printf("Failed to open file.\n");
    return 0;
  }
  const std::vector<char> bytes = readWholeFile(argv[1], file.get());
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = at + bytes.size();
  std::uint64_t tokens = 0;
  std::int64_t weightSum = 0;
  while (true) {
    while (at < end && isSpace(*at)) ++at;
    if (at == end) break;
    if (tokens++ % 3 == 2) {
      const bool negative = *at == '-';
      if (*at == '-' || *at == '+') ++at;
      std::int64_t weight = 0;
      while (at < end && isDigit(*at)) weight = weight * 10 + (*at++ - '0');
      weightSum += negative ? -weight : weight;
    }
    while (at < end && !isSpace(*at)) ++at;
  }
  std::printf("%llu %lld\n", static_cast<unsigned long long>(tokens),
              static_cast<long long>(weightSum));
  return 0;
}
