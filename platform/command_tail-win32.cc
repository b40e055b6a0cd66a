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

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where the word at `at` ends: at a blank or tab outside double quotes.
std::size_t EndOfRawWord(std::string_view tail, std::size_t at) {
  bool quoted = false;
  for (; at < tail.size(); ++at) {
    if (tail[at] == '"') quoted = !quoted;
    if (!quoted && IsBlank(tail[at])) break;
  }
  return at;
}

std::size_t StartOfRawWord(std::string_view tail, std::size_t at) {
  while (at < tail.size() && IsBlank(tail[at])) ++at;
  return at;
}

}  // namespace

std::vector<std::string> RawWords(std::string_view tail) {
  std::vector<std::string> words;
  for (std::size_t at = StartOfRawWord(tail, 0); at < tail.size(); at = StartOfRawWord(tail, at)) {
    const std::size_t end = EndOfRawWord(tail, at);
    words.emplace_back(tail.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string_view AfterRawWords(std::string_view tail, std::size_t leading) {
  std::size_t at = 0;
  for (std::size_t word = 0; word < leading; ++word) at = EndOfRawWord(tail, StartOfRawWord(tail, at));
  return tail.substr(at);
}

// Windows hands the program its command line as typed: the double quotes are
// there, as they were on MS-DOS.
std::string FormCommandTail(int, const char* const*) { return std::string(AfterProgramName(GetCommandLineA())); }

std::string FormCommandTail(int, const char* const*, std::size_t leading) {
  return std::string(AfterRawWords(AfterProgramName(GetCommandLineA()), leading));
}

std::vector<std::string> CommandWords(int, const char* const*) { return RawWords(AfterProgramName(GetCommandLineA())); }

std::string WordValue(std::string_view word) {
  std::string value;
  for (const char c : word)
    if (c != '"') value.push_back(c);
  return value;
}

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
