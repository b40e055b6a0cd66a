// Reads a bar string back the way a scanner reads the printed symbol: what a
// text with characters outside Code 39 really says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumvar {

// The text between the start and stop asterisks; nothing when the bars are
// no Code 39 symbol (an element wider than three modules, a pattern of no
// character, no asterisk at either end, bars after the stop). As scanners
// do, gaps between characters may be of any width, and an element of two
// or three modules is wide: a character that draws no bars leaves, at an
// even position, a stray module that widens the next character's first
// bar, harmless when that bar is wide already and fatal when it is narrow.
std::optional<std::string> ReadBarString(std::string_view barString);

}  // namespace lumvar
