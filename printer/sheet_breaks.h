// Where a LaserJet's lines fall on its sheets, so that a list of labels can
// start a new sheet before a label that would straddle the end of one: a
// LaserJet ends the page by itself when a line feed passes the bottom of its
// text area, and a label cut there loses its bars.
#pragma once

#include <array>
#include <iterator>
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
  double baseline = 0;      // of the current line, from the sheet's top edge
  double lineSpacing = 0;   // the vertical motion index
  bool holdsPrint = false;  // the current sheet has ink on it
};

// The first line of a fresh sheet at this line spacing.
SheetPosition TopOfSheet(const SheetArea& sheet, double lineSpacing);

// The printer at the start of a job: a fresh sheet at its default spacing.
SheetPosition StartOfJob(const SheetArea& sheet);

struct SheetTravel {
  bool staysOnOneSheet = true;   // no sheet ends between its first and last ink
  int sheetsEnded = 0;           // by its line feeds and form feeds
  int sheetsEndedBeforeInk = 0;  // of them, before its first ink
  SheetPosition end;             // where the bytes leave the printer
};

// Follows bytes from a position: the paper moves as MovePaper says, the
// text area's bottom ending a sheet, and the profile's line-spacing
// sequences (a tall label's row spacing too) set the spacing.
SheetTravel FollowOnSheet(const SheetArea& sheet, const PrinterProfile& profile, SheetPosition from,
                          std::string_view bytes);

// Where a list's labels fall on every paper format the printer may hold:
// a label must not straddle a sheet's end on any of them.
struct SheetPlan {
  std::array<SheetArea, std::size(kPaperFormats)> sheets;
  std::array<SheetPosition, std::size(kPaperFormats)> at;
  bool begun = false;  // the first label is placed
};

SheetPlan StartSheetPlan(const PageGeometry& page);

// The bytes that go in front of a label so that it stays whole on its sheet
// on every format; the plan moves on past them and the label. The first
// label gets the profile's sheet reset, since what came before the list in
// the job (another list, a single label) may have left a sheet part
// printed; later ones get nothing, a form feed, or that reset where a
// format's sheet holds no print yet and a form feed would eject it empty.
std::string_view PlaceLabel(SheetPlan& plan, const PrinterProfile& profile, std::string_view label);

}  // namespace lumvar
