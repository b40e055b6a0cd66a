#include <windows.h>

#include <algorithm>

#include "base/code_page_437.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/wide_text-win32.h"

namespace lumvar {
namespace {

// By the Windows rules: a quoted name up to its closing quote, otherwise up
// to the first blank or tab.
template <typename Char>
std::basic_string_view<Char> ProgramNameCut(std::basic_string_view<Char> line) {
  std::size_t end = 0;
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    end = close == std::basic_string_view<Char>::npos ? line.size() : close + 1;
  } else {
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  }
  return line.substr(end);
}

// The raw tail as typed, in UTF-16: the ANSI command line would have mapped
// a character outside the ANSI code page to another one.
std::wstring_view WideTail() { return AfterProgramName(std::wstring_view(GetCommandLineW())); }

bool IsSurrogatePair(std::wstring_view text, std::size_t i) {
  return i + 1 < text.size() && text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
}

void WarnUnprintable(std::wstring_view character) {
  WriteErrorLine("lumvar: \"" + Utf8Of(character) +
                 "\" is not in the printer's character set (code page 437): it prints as \"?\"");
}

template <typename Char>
bool IsBlank(Char c) {
  return c == ' ' || c == '\t';
}

// Where the word at `at` ends: at a blank or tab outside double quotes.
template <typename Char>
std::size_t EndOfRawWord(std::basic_string_view<Char> tail, std::size_t at) {
  bool quoted = false;
  for (; at < tail.size(); ++at) {
    if (tail[at] == '"') quoted = !quoted;
    if (!quoted && IsBlank(tail[at])) break;
  }
  return at;
}

template <typename Char>
std::size_t StartOfRawWord(std::basic_string_view<Char> tail, std::size_t at) {
  while (at < tail.size() && IsBlank(tail[at])) ++at;
  return at;
}

template <typename Char>
std::vector<std::basic_string<Char>> RawWordsOf(std::basic_string_view<Char> tail) {
  std::vector<std::basic_string<Char>> words;
  for (std::size_t at = StartOfRawWord(tail, 0); at < tail.size(); at = StartOfRawWord(tail, at)) {
    const std::size_t end = EndOfRawWord(tail, at);
    words.emplace_back(tail.substr(at, end - at));
    at = end;
  }
  return words;
}

template <typename Char>
std::basic_string_view<Char> AfterRawWordsOf(std::basic_string_view<Char> tail, std::size_t leading) {
  std::size_t at = 0;
  for (std::size_t word = 0; word < leading; ++word) at = EndOfRawWord(tail, StartOfRawWord(tail, at));
  return tail.substr(at);
}

}  // namespace

std::vector<std::string> RawWords(std::string_view tail) { return RawWordsOf(tail); }
std::string_view AfterRawWords(std::string_view tail, std::size_t leading) { return AfterRawWordsOf(tail, leading); }

std::string_view AfterProgramName(std::string_view line) { return ProgramNameCut(line); }
std::wstring_view AfterProgramName(std::wstring_view line) { return ProgramNameCut(line); }

std::string Cp437OfTail(std::wstring_view tail, std::vector<std::wstring>& unprintable) {
  std::string bytes;
  bytes.reserve(tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const bool pair = IsSurrogatePair(tail, i);
    const char32_t code =
        pair ? 0x10000 + ((char32_t{tail[i]} - 0xD800) << 10) + (char32_t{tail[i + 1]} - 0xDC00) : tail[i];
    const bool lone = !pair && code >= 0xD800 && code < 0xE000;
    const int byte = lone ? -1 : Cp437OfUnicode(code);
    if (byte >= 0) {
      bytes.push_back(static_cast<char>(byte));
    } else {
      bytes.push_back('?');
      const std::wstring character(tail.substr(i, pair ? 2 : 1));
      if (std::find(unprintable.begin(), unprintable.end(), character) == unprintable.end())
        unprintable.push_back(character);
    }
    if (pair) ++i;
  }
  return bytes;
}

// Windows hands the program its command line as typed: the double quotes are
// there, as they were on MS-DOS. Its characters print as code page 437 has
// them.
std::string FormCommandTail(int argc, const char* const* argv) { return FormCommandTail(argc, argv, 0); }

std::string FormCommandTail(int, const char* const*, std::size_t leading) {
  std::vector<std::wstring> unprintable;
  std::string tail = Cp437OfTail(AfterRawWordsOf(WideTail(), leading), unprintable);
  for (const std::wstring& character : unprintable) WarnUnprintable(character);
  return tail;
}

std::vector<std::string> CommandWords(int, const char* const*) {
  std::vector<std::string> words;
  for (const std::wstring& word : RawWordsOf(WideTail())) words.push_back(Utf8Of(word));
  return words;
}

std::string InfoWord(int, const char* const*) {
  const std::wstring_view tail = WideTail();
  const std::size_t start = tail.find_first_not_of(L" \t");
  if (start == std::wstring_view::npos) return {};
  return Utf8Of(tail.substr(start, tail.find_last_not_of(L" \t") + 1 - start));
}

// As the C runtime splits it (msvcrt.dll's rules): blanks and tabs
// separate; quotes group and are removed, "" inside quotes is a quote;
// 2n backslashes before a quote are n, 2n + 1 are n and a quote; other
// backslashes stand as they are.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  const std::wstring_view rest = AfterProgramName(line);
  arguments.emplace_back(line.substr(0, line.size() - rest.size()));
  std::wstring& name = arguments.front();
  if (name.size() >= 1 && name.front() == L'"')
    name = name.substr(1, name.size() >= 2 && name.back() == L'"' ? name.size() - 2 : std::wstring::npos);
  std::size_t i = 0;
  for (;;) {
    while (i < rest.size() && (rest[i] == L' ' || rest[i] == L'\t')) ++i;
    if (i == rest.size()) break;
    std::wstring argument;
    bool quoted = false;
    while (i < rest.size()) {
      std::size_t backslashes = 0;
      while (i < rest.size() && rest[i] == L'\\') ++backslashes, ++i;
      if (i < rest.size() && rest[i] == L'"') {
        argument.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          argument.push_back(L'"');
        } else if (quoted && i + 1 < rest.size() && rest[i + 1] == L'"') {
          argument.push_back(L'"');
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      argument.append(backslashes, L'\\');
      if (i == rest.size() || (!quoted && (rest[i] == L' ' || rest[i] == L'\t'))) break;
      argument.push_back(rest[i++]);
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::vector<std::string> ProgramArguments(int, const char* const*) {
  std::vector<std::string> arguments;
  for (const std::wstring& argument : SplitCommandLine(GetCommandLineW())) arguments.push_back(Utf8Of(argument));
  return arguments;
}

}  // namespace lumvar
