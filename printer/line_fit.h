// How long a text may be before the channel's line width splits its bar
// rows. A bar code whose rows are broken across printer lines does not scan.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "barcode/bar_string.h"
#include "printer/printer_family.h"
#include "printer/printer_profile.h"

namespace lumvar {

enum class RowFit {
  kWhole,        // the four plain lines: each bar row whole on a line of its own
  kApart,        // each bar row whole, but a line end of the fit rule between them
  kOneRowWhole,  // one bar row broken across printer lines, the other whole
  kBroken,       // both bar rows broken across printer lines
};

// What the channel's line width does to the bar rows of this bar code (of
// a tall label: all of its rows; kOneRowWhole when only some are whole).
RowFit FitOfBarRows(const PrinterProfile& profile, const BarCode& code, float positionCount, bool tall = false);
// The same, from the bytes that its print-out sent.
RowFit FitOfPrintedRows(const PrinterProfile& profile, const BarCode& code, float positionCount,
                        std::string_view printed, bool tall = false);

// Whether the print-out of a text of this many characters, every one in
// the glyph table, is the plain printer lines: each bar row whole on a
// line of its own, the rows as close as they are meant to be.
bool BarRowsStayWhole(const PrinterProfile& profile, std::size_t textLength, float positionCount, bool tall = false);

// The longest such text at this position count.
std::size_t MostCharactersOnOneLine(const PrinterProfile& profile, float positionCount, bool tall = false);

// What a message says of the room on a line: "at /1 at most 9 characters
// fit with the IBM/Epson profile", with " and --tall" for a tall label;
// `where` goes after "fit".
std::string CharactersThatFit(const FamilyFacts& family, long blankCount, std::size_t most, bool tall,
                              std::string_view where = {});

}  // namespace lumvar
