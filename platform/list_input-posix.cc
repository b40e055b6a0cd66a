#include <sys/stat.h>

#include "platform/list_input.h"

namespace lumvar {

std::FILE* OpenListInput(const std::string& path) { return path == "-" ? stdin : std::fopen(path.c_str(), "rbe"); }

bool ListInputIsRegularFile(std::FILE* input) {
  struct stat info {};
  return fstat(fileno(input), &info) == 0 && S_ISREG(info.st_mode);
}

void CloseListInput(std::FILE* input) {
  if (input != stdin) (void)std::fclose(input);
}

}  // namespace lumvar
