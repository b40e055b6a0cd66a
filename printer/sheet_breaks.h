// Where a LaserJet's lines fall on its sheets, so that a list of labels can
// start a new sheet before a label that would straddle the end of one: a
// LaserJet ends the page by itself when a line feed passes the bottom of its
// text area, and a label cut there loses its bars.
#pragma once

#include <string_view>

#include "printer/printer_profile.h"

namespace lumvar {

// Vertical distances in 1/96 inch, which holds 1/6 and 1/8 inch and 3/4 of
// either exactly.
inline constexpr int kUnitsPerInch = 96;

struct SheetGeometry {
  int topMargin = 0;   // from the top edge to the text area
  int textLength = 0;  // the text area's height
};

// A letter sheet at the printer's defaults: 1/2 inch of top margin and a
// text area of 60 lines at 6 lines per inch. Of letter and A4, letter's is
// the shorter text area, so a label that fits there fits on either.
inline constexpr SheetGeometry kLetterSheet = {kUnitsPerInch / 2, 10 * kUnitsPerInch};

struct SheetPosition {
  int baseline = 0;     // of the current line, from the sheet's top edge
  int lineSpacing = 0;  // the vertical motion index
};

// The first line of a fresh sheet: its baseline lies 3/4 of the line
// spacing below the top margin.
SheetPosition TopOfSheet(const SheetGeometry& sheet, int lineSpacing);

// The printer at the start of a job: a fresh sheet at 6 lines per inch.
SheetPosition StartOfJob(const SheetGeometry& sheet);

struct SheetTravel {
  bool staysOnOneSheet = true;  // no sheet ends between its first and last ink
  SheetPosition end;            // where the bytes leave the printer
};

// Follows bytes from a position: line feeds move down by the line spacing,
// a line feed whose baseline passes the text area's bottom starts a new
// sheet, a form feed starts one, and the profile's line-spacing sequences
// set the spacing.
SheetTravel FollowOnSheet(const SheetGeometry& sheet, const PrinterProfile& profile, SheetPosition from,
                          std::string_view bytes);

}  // namespace lumvar
