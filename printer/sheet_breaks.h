// Where a LaserJet's lines fall on its sheets, so that a list of labels can
// start a new sheet before a label that would straddle the end of one: a
// LaserJet ends the page by itself when a line feed passes the bottom of its
// text area, and a label cut there loses its bars.
#pragma once

#include <string_view>

#include "printer/printer_family.h"
#include "printer/printer_profile.h"

namespace lumvar {

// The text area that a list plans for, in inches from the sheet's top.
struct SheetArea {
  const PageGeometry* page = nullptr;
  double textLength = 0;
};

// The shortest text area of the paper formats the printer may hold (of
// letter and A4, letter's 60 lines): a label that fits there fits on either.
SheetArea ShortestSheet(const PageGeometry& page);

struct SheetPosition {
  double baseline = 0;     // of the current line, from the sheet's top edge
  double lineSpacing = 0;  // the vertical motion index
};

// The first line of a fresh sheet at this line spacing.
SheetPosition TopOfSheet(const SheetArea& sheet, double lineSpacing);

// The printer at the start of a job: a fresh sheet at its default spacing.
SheetPosition StartOfJob(const SheetArea& sheet);

struct SheetTravel {
  bool staysOnOneSheet = true;  // no sheet ends between its first and last ink
  SheetPosition end;            // where the bytes leave the printer
};

// Follows bytes from a position: line feeds move down by the line spacing,
// a line feed whose baseline passes the text area's bottom starts a new
// sheet, a form feed starts one, and the profile's line-spacing sequences
// (a tall label's row spacing too) set the spacing.
SheetTravel FollowOnSheet(const SheetArea& sheet, const PrinterProfile& profile, SheetPosition from,
                          std::string_view bytes);

}  // namespace lumvar
