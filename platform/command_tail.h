// The command tail: the one byte string that the command-line reader scans.
#pragma once

#include <string>
#include <string_view>

namespace lumvar {

// On Linux the shell has already removed the user's double quotes and split
// the text into words: unless some argument still holds a double quote, the
// words (the arguments that do not begin with "/") are joined by single
// blanks into one quoted text that stands where the first word stood, and
// the options keep their order; otherwise the arguments are joined by single
// blanks as they stand. On Windows it is the raw command line after the
// program name.
std::string FormCommandTail(int argc, const char* const* argv);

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
#endif

}  // namespace lumvar
