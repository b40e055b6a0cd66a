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
// in quotes is a text.
std::vector<std::string> CommandWords(int argc, const char* const* argv);

// A command word as a value, such as the list's file: on Windows without
// its double quotes, as the C runtime reads it; on Linux as it stands.
std::string WordValue(std::string_view word);

// What may ask for the help or the version instead of a bar code: on Linux
// the only argument, if there is exactly one; on Windows the raw command
// tail without the blanks around it, so that a quoted "-V" stays a text.
std::string InfoWord(int argc, const char* const* argv);

// What may ask for a list (--batch): the first argument on Linux, the first
// word of the raw command tail as typed on Windows, where "--batch" in
// quotes is a text.
std::string FirstWord(int argc, const char* const* argv);

#ifdef _WIN32
// The command line after the program's name.
std::string_view AfterProgramName(std::string_view commandLine);

// The words of a raw command tail, and what is left after the first
// `leading` of them.
std::vector<std::string> RawWords(std::string_view tail);
std::string_view AfterRawWords(std::string_view tail, std::size_t leading);
#endif

}  // namespace lumvar
