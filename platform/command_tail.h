// The command tail: the one byte string that the command-line reader scans.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumvar {

// On Linux the shell has already removed the user's double quotes and split
// the text into words: unless some argument still holds a double quote, the
// words (the arguments that do not begin with "/") are joined by single
// blanks into one quoted text that stands where the first word stood, and
// the options keep their order; otherwise the arguments are joined by single
// blanks as they stand. On Windows it is the raw command line after the
// program name.
std::string FormCommandTail(int argc, const char* const* argv);

// The same after lumvar's own leading words, the first `leading` of the
// command words.
std::string FormCommandTail(int argc, const char* const* argv, std::size_t leading);

// The arguments, where lumvar's own leading words are looked for: on Linux
// as the shell passed them; on Windows the raw command tail's words as
// typed, split at blanks and tabs outside double quotes, so that "--tall"
// in quotes is a text. Their values (a list's file) are the arguments
// after them, as the C runtime splits them on Windows.
std::vector<std::string> CommandWords(int argc, const char* const* argv);

// What may ask for the help or the version instead of a bar code: on Linux
// the only argument, if there is exactly one; on Windows the raw command
// tail without the blanks around it, so that a quoted "-V" stays a text.
std::string InfoWord(int argc, const char* const* argv);

// The program's arguments, its name first, as the user typed them: on
// Windows from the wide command line, in UTF-8, so that a path outside the
// ANSI code page stays itself; on Linux as they are.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

#ifdef _WIN32
// The command line after the program's name.
std::string_view AfterProgramName(std::string_view commandLine);
std::wstring_view AfterProgramName(std::wstring_view commandLine);
// The tail in code page 437; each character that it lacks is a "?" and is
// listed once in unprintable.
std::string Cp437OfTail(std::wstring_view tail, std::vector<std::wstring>& unprintable);
// The arguments by the C runtime's rules, the program's name first.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);
// The words of a raw command tail, and what is left after the first
// `leading` of them.
std::vector<std::string> RawWords(std::string_view tail);
std::string_view AfterRawWords(std::string_view tail, std::size_t leading);
#endif

}  // namespace lumvar
