// The program's console texts, as code page 437 bytes with CR LF line ends.
#pragma once

#include <string>
#include <string_view>

#include "base/line_end.h"
#include "base/run_error.h"

namespace lumvar {

std::string BannerText();
std::string UsageText();
std::string_view ErrorText(int errorNumber);
std::string ErrorReportText(const RunError& error);

// After the usage text, for --help: what the platform adds.
std::string HelpText(std::string_view defaultPrinter);
std::string VersionText();
// Standard error, for a LUMVAR_PRINTER_TIMEOUT that is no number of seconds.
// Control characters, backslashes and quotes in it are shown escaped, so
// that the warning cannot move the cursor or recolour the terminal.
std::string TimeoutWarningText(std::string_view setting);
std::string EscapedSetting(std::string_view setting);
// Only the control characters escaped: a path as typed, backslashes and all.
std::string EscapedControls(std::string_view text);

// Standard error, for a first argument such as "--btach": the original
// prints it as a text, but it was most likely meant as the nearest option.
std::string MistypedOptionWarningText(std::string_view word, std::string_view nearest);

// Written before the key wait, and the line end after it.
inline constexpr std::string_view kKeyPromptText = "\r\nHit any key to return to system";

}  // namespace lumvar
