// The control sequences that lumvar sends a printer family; each family's
// file (printer/epson.h, printer/laserjet.h) holds its own.
#pragma once

#include <string_view>

namespace lumvar {

// The bar rows of a tall label: a pitch whose module is at least 0.020 in
// and whose half glyph is a whole number of dots at the printer's
// resolutions, and bar rows close enough to join into one block of bars.
struct TallProfile {
  std::string_view pitch;       // for the blanks and the bar rows
  std::string_view rowSpacing;  // between one bar row and the next
  double module = 0;            // X: half a glyph at that pitch, in inches
  double glyphHeight = 0;       // the block glyph's ink, top to bottom, in inches
  double rowAdvance = 0;        // the spacing that rowSpacing sets, in inches
  // The fewest blanks in front of the bars that leave 10 X of white paper
  // to their left, wherever the family's first column lies on any paper.
  int leastBlanks = 0;
};

struct PrinterProfile {
  std::string_view reset;             // normal print
  std::string_view condensed;         // condensed print
  std::string_view eightLpi;          // 1/8-inch line spacing
  std::string_view sixLpi;            // 1/6-inch line spacing
  const TallProfile* tall = nullptr;  // how --tall prints
  // A page printer's: ends a sheet that holds print and restores the text
  // area that a list plans for; empty for continuous forms.
  std::string_view sheetReset = {};
};

// The line spacings that eightLpi and sixLpi set, in inches.
inline constexpr double kEightLpiSpacing = 1.0 / 8, kSixLpiSpacing = 1.0 / 6;

// The profile of lumvar's /HP flag's family.
const PrinterProfile& SelectPrinterProfile(bool hp);

}  // namespace lumvar
