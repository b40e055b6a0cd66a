// The paper and how it moves under a printer's lines: a line feed moves the
// line down by the line spacing and, past the bottom of the page, begins a
// new page; a form feed begins one. lumvar's sheet planning and the
// preview's emulator both move the paper through here.
#pragma once

#include <string_view>

#include "base/millimetres.h"

namespace lumvar {

// A sheet as a LaserJet knows it, in inches.
struct PaperFormat {
  std::string_view name;  // as lumvar-preview's --page names it
  double width = 0, height = 0;
  double logicalPageLeft = 0;  // PCL's logical page (portrait) begins this far from the left edge
};

inline constexpr double kPointsPerInch = 72;
inline constexpr PaperFormat kLetterPaper = {"letter", 8.5, 11, 0.25};
inline constexpr PaperFormat kA4Paper = {"a4", 210 / kMillimetresPerInch, 297 / kMillimetresPerInch, 71.0 / 300};
// The default format first: a LaserJet's, letter.
inline constexpr PaperFormat kPaperFormats[] = {kLetterPaper, kA4Paper};

// A page printer's text area as a reset leaves it, in inches from the top
// of the sheet. The cursor's line is its baseline.
struct PageGeometry {
  double topMargin = 0;
  double bottomMargin = 0;          // the default text length leaves this much below
  double defaultLineSpacing = 0;    // the text length is whole lines of this
  double firstBaselineShare = 0;    // of the line spacing, below the top margin
  const PaperFormat* defaultPaper;  // the format the printer assumes
};

// The text area's length on this paper: whole lines of the default
// spacing between the margins (letter: 60 lines at 6 lpi, 10 in).
double TextLength(const PageGeometry& page, const PaperFormat& paper);

// Where the first line of a page lies at this line spacing.
double FirstBaseline(const PageGeometry& page, double lineSpacing);

// Where a printer puts its lines on a page, in inches from the paper's
// edges.
struct PageBounds {
  double left = 0;            // column 0
  double topMargin = 0;       // the first line lies below it ...
  double firstLineShare = 0;  // ... by this share of the line spacing
  double bottom = 0;          // a line feed to a line below this begins a new page
};

// A page printer's page on this paper: its text area as a reset leaves it.
PageBounds BoundsOnSheet(const PageGeometry& page, const PaperFormat& paper);

// The first line of a page at this line spacing.
double FirstLine(const PageBounds& page, double lineSpacing);

// What a byte does to the line (inches from the page's top): a line feed
// moves it down by the spacing, a form feed begins a new page, and so does
// a line feed that passes the bottom; the line is then the new page's
// first. Whether a new page began; any other byte leaves the line.
bool MovePaper(const PageBounds& page, char byte, double lineSpacing, double& line);

}  // namespace lumvar
