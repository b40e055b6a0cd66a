#include <sys/stat.h>

#include <cerrno>

#include "platform/list_input.h"

namespace lumvar {

Result<std::FILE*, int> OpenListInput(const std::string& path) {
  if (path == "-") return stdin;
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return Result<std::FILE*, int>(errno);
  return file;
}

bool ListInputIsRegularFile(std::FILE* input) {
  struct stat info {};
  return fstat(fileno(input), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<long long> ListInputOffset(std::FILE* input) {
  const off_t offset = ftello(input);
  if (offset < 0) return std::nullopt;
  return offset;
}

Result<Done, int> SeekListInput(std::FILE* input, long long offset) {
  if (fseeko(input, static_cast<off_t>(offset), SEEK_SET) != 0) return Result<Done, int>(errno);
  return {};
}

bool ListInputIsFile(std::FILE* input, const std::string& path) {
  struct stat list {
  }, other{};
  if (fstat(fileno(input), &list) != 0 || stat(path.c_str(), &other) != 0) return false;
  return S_ISREG(list.st_mode) && S_ISREG(other.st_mode) && list.st_dev == other.st_dev && list.st_ino == other.st_ino;
}

void CloseListInput(std::FILE* input) {
  if (input != stdin) (void)std::fclose(input);
}

std::optional<std::string> Utf8OfAnsiLine(std::string_view) { return std::nullopt; }

}  // namespace lumvar
