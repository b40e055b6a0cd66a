// What the process needs before anything is written.
#pragma once

#include <optional>
#include <string>

namespace lumvar {

// Makes sure the standard handles are open, so that no printer can be given
// the console's handle, and that a console or printer that goes away is an
// error to handle rather than the end of the process.
void PrepareProcess();

// From here on, the signals that end a run at the user's wish (SIGINT,
// SIGTERM and SIGHUP on Linux; Ctrl-C, Ctrl-Break and closing the console
// on Windows) are noted instead, so that a list can finish the label in
// hand rather than leave the printer with half of it.
void DeferEndingSignals();

// The ending signal noted since, or 0.
int EndingSignalNoted();

// How messages name it: "SIGINT", "Ctrl-C".
const char* EndingSignalName(int signal);

// Ends the process as the signal asks: on Linux the signal again, with its
// default action; on Windows exit status 1.
[[noreturn]] void EndAsSignalled(int signal);

// A setting of the environment, as the user typed it (UTF-8 on Windows,
// whatever the ANSI code page); none when it is not set.
std::optional<std::string> ReadEnvironment(const char* name);

}  // namespace lumvar
