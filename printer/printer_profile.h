// The control sequences of the two printer families.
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
};

// The line spacings that eightLpi and sixLpi set, in inches.
inline constexpr double kEightLpiSpacing = 1.0 / 8, kSixLpiSpacing = 1.0 / 6;

// Epson condensed print, 120/7 cpi, as today, rows 1/8 in apart, which the
// 9-pin head's 1/8 in tall glyphs fill without a gap. Column 0 lies 0.25 in
// from the paper's edge, short of the 10 X of 0.292 in: one blank more.
inline constexpr TallProfile kIbmEpsonTall = {"\x1B\x0F",
                                              "\x1B"
                                              "0",
                                              7.0 / 240,
                                              kEightLpiSpacing,
                                              kEightLpiSpacing,
                                              1};

// PCL at 25 cpi: the glyph is 0.040 in, 6 dots at 300 dpi and 12 at 600, so
// X is 0.020 in. The block glyph is one em (4.8 points) tall; rows at 98 %
// of it overlap a little and print as one block. The logical page begins
// at least 0.237 in from the edge (A4), more than 10 X.
inline constexpr TallProfile kHpLaserJetTall = {"\x1B(s25H", "\x1B&l3.136C", 1.0 / 50, 120.0 / 25 / 72, 3.136 / 48, 0};

// Epson ESC/P. DC2 only cancels condensed print; it selects no character table.
inline constexpr PrinterProfile kIbmEpsonProfile = {"\x12", "\x1B\x0F",
                                                    "\x1B"
                                                    "0",
                                                    "\x1B"
                                                    "2",
                                                    &kIbmEpsonTall};

// HP PCL. The reset selects symbol set PC-8 (code page 437) and 10 cpi.
inline constexpr PrinterProfile kHpLaserJetProfile = {"\x1B(10U\x1B(s10H", "\x1B(s30H", "\x1B&l8D", "\x1B&l6D",
                                                      &kHpLaserJetTall};

const PrinterProfile& SelectPrinterProfile(bool hp);

}  // namespace lumvar
