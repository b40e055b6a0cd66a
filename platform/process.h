// What the process needs before anything is written.
#pragma once

#include <optional>
#include <string>

namespace lumvar {

// Makes sure the standard handles are open, so that no printer can be given
// the console's handle, and that a console or printer that goes away is an
// error to handle rather than the end of the process.
void PrepareProcess();

// A setting of the environment, as the user typed it (UTF-8 on Windows,
// whatever the ANSI code page); none when it is not set.
std::optional<std::string> ReadEnvironment(const char* name);

}  // namespace lumvar
