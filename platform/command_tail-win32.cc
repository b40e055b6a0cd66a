#include <windows.h>

#include "platform/command_tail.h"

namespace lumvar {

// By the Windows rules: a quoted name up to its closing quote, otherwise up
// to the first blank or tab.
std::string_view AfterProgramName(std::string_view line) {
  std::size_t end = 0;
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    end = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  }
  return line.substr(end);
}

// Windows hands the program its command line as typed: the double quotes are
// there, as they were on MS-DOS.
std::string FormCommandTail(int, const char* const*) { return std::string(AfterProgramName(GetCommandLineA())); }

std::string InfoWord(int, const char* const*) {
  const std::string_view tail = AfterProgramName(GetCommandLineA());
  const std::size_t start = tail.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return std::string(tail.substr(start, tail.find_last_not_of(" \t") + 1 - start));
}

std::string FirstWord(int, const char* const*) {
  const std::string_view tail = AfterProgramName(GetCommandLineA());
  const std::size_t start = tail.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const std::size_t end = tail.find_first_of(" \t", start);
  return std::string(tail.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace lumvar
