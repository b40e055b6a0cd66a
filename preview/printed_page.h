// What a printer in text mode puts on the paper: character cells at their
// physical places.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "printer/printer_family.h"

namespace lumvar::preview {

// Inches from the paper's top left corner.
inline constexpr double kLeftMargin = 0.25;
inline constexpr double kTopMargin = 0.5;
// A 9-pin print-head column (9/72 in), and a LaserJet block glyph at 8 lpi.
inline constexpr double kCellHeight = 1.0 / 8;
inline constexpr double kEndlessBorder = 0.25;

struct PrintedCell {
  double x = 0, y = 0;  // top left
  double width = 0;     // the pitch at which it was printed
  unsigned char character = 0;
  std::size_t offset = 0;  // of the byte in the stream that printed it
};

struct PrintedPage {
  std::vector<PrintedCell> cells;
  double bottom = 0;  // how far the paper has moved on this page
};

// The paper: a sheet size, or endless (continuous forms) when both are 0.
struct Paper {
  double width = 0, height = 0;
  bool Endless() const { return width == 0; }
};

struct PrintedStream {
  PrinterFamily family = PrinterFamily::kEpson;
  std::vector<PrintedPage> pages;
  std::vector<std::string> warnings;  // commands skipped
};

}  // namespace lumvar::preview
