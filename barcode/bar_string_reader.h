// Reads a bar string back the way a scanner reads the printed symbol: what a
// text with characters outside Code 39 really says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumvar {

// The text between the start and stop asterisks; nothing when the bars are
// no Code 39 symbol (an element three modules wide, a pattern of no
// character, no asterisk at either end). Gaps between characters may be
// wider than one module, as scanners allow.
std::optional<std::string> ReadBarString(std::string_view barString);

}  // namespace lumvar
