// How long a text may be before the channel's line width splits its bar
// rows. A split bar code does not scan: its rows no longer join.
#pragma once

#include <cstddef>

#include "printer/printer_profile.h"

namespace lumvar {

// Whether the print-out of a text of this many characters, every one in
// the glyph table, is the plain four printer lines: each bar row whole on
// a line of its own, the two rows 1/8 inch apart.
bool BarRowsStayWhole(const PrinterProfile& profile, std::size_t textLength, float positionCount);

// The longest such text at this position count.
std::size_t MostCharactersOnOneLine(const PrinterProfile& profile, float positionCount);

}  // namespace lumvar
