// The command tail: the one byte string that the command-line reader scans.
#pragma once

#include <string>
#include <string_view>

namespace lumvar {

// On Linux the shell has already removed the user's double quotes: they are
// put back around each argument that is not an option, unless some argument
// still holds one, and the arguments are joined with single blanks. On
// Windows it is the raw command line after the program name.
std::string FormCommandTail(int argc, const char* const* argv);

// What may ask for the help or the version instead of a bar code: on Linux
// the only argument, if there is exactly one; on Windows the raw command
// tail without the blanks around it, so that a quoted "-V" stays a text.
std::string InfoWord(int argc, const char* const* argv);

#ifdef _WIN32
// The command line after the program's name.
std::string_view AfterProgramName(std::string_view commandLine);
#endif

}  // namespace lumvar
