// Every line the program writes, to the console and to the printer, ends
// with CR LF, as on MS-DOS; a form feed ends a printer's page.
#pragma once

#include <string_view>

namespace lumvar {

inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr char kFormFeed = '\f';
static_assert(kLineEnd.size() == 2 && kLineEnd[0] == kCarriageReturn && kLineEnd[1] == kLineFeed);

}  // namespace lumvar
