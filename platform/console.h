// Standard output as the program's console, and standard error for the
// few lines that are not the console's own.
#pragma once

#include <string_view>

#include "base/code_page_437.h"

namespace lumvar {

struct ConsoleState {
  bool inputIsConsole = false;    // standard input is a terminal
  bool outputIsConsole = false;   // standard output is a terminal
  bool screenIsUtf8 = false;      // ... whose character set is UTF-8
  bool errorsAreConsole = false;  // standard error is a terminal: a list shows its progress there
  // How arguments and lists are typed: UTF-8 when the locale's character set
  // is, otherwise bytes that the printer is sent as they stand.
  TypedEncoding typedEncoding = TypedEncoding::kBytes;
};

ConsoleState ProbeConsole();

// Writes code page 437 bytes to standard output: on a screen as the screen's
// characters, elsewhere unchanged. A console that cannot be written to
// changes nothing in the run.
void WriteToConsole(const ConsoleState& console, std::string_view text);

// How many columns the terminal that standard error shows on has; 0 when
// standard error is no terminal or its width is not known.
int ErrorConsoleColumns();

// One line on standard error, such as a warning about a setting.
void WriteErrorLine(std::string_view line);

// Text on standard error as it stands, such as a progress line that the
// next one writes over.
void WriteErrorText(std::string_view text);

}  // namespace lumvar
