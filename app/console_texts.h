// The program's console texts, as code page 437 bytes with CR LF line ends.
#pragma once

#include <string>
#include <string_view>

#include "app/run_error.h"

namespace lumvar {

inline constexpr std::string_view kLineEnd = "\r\n";

std::string BannerText();
std::string UsageText();
std::string_view ErrorText(int errorNumber);
std::string ErrorReportText(const RunError& error);

// Written before the key wait, and the line end after it.
inline constexpr std::string_view kKeyPromptText = "\r\nHit any key to return to system";

}  // namespace lumvar
