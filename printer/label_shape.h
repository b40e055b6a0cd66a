// The shape of a label's print-out, line by line: the reset line; the bar
// rows, the first one at the bar pitch with the blanks in front, then the
// row spacing and the bar string, every later one the blanks and the bar
// string, the last one's line end at the text's 1/6 in; and the text line:
// the blanks, the reset and the code text. lumvar prints it, and the
// preview's label finder knows a label of lumvar's by it.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "printer/print_out.h"
#include "printer/printer_profile.h"

namespace lumvar {

struct LabelShape {
  std::string_view reset;        // the reset line's, and the text line's in front of the code text
  std::string_view barPitch;     // begins the first bar row
  std::string_view rowSpacing;   // between one bar row and the next
  std::string_view textSpacing;  // ends the last bar row, before its line end
  int barRows = 2;
};

// A plain label's shape, or a tall one's of this bar string.
LabelShape ShapeOfLabel(const PrinterProfile& profile, std::string_view barString, bool tall);

// The label's printer lines: the reset line, the bar rows and the text line.
std::vector<PrinterLine> LabelPrinterLines(const LabelShape& shape, std::string_view blanks, std::string_view barString,
                                           std::string_view codeText);

// Every control sequence that a label's print-out may hold, plain or tall;
// none of them puts ink on the paper.
std::array<std::string_view, 6> LabelSequences(const PrinterProfile& profile);

}  // namespace lumvar
