// What a printer in text mode puts on the paper: character cells at their
// physical places.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "printer/printer_family.h"

namespace lumvar::preview {

// Inches from the paper's top left corner.
struct PrintedCell {
  double x = 0, y = 0;  // top left of the cell: where a full block begins
  double width = 0;     // the pitch at which it was printed
  double height = 0;    // how tall a full block is
  double baseline = 0;  // where a character's glyph stands
  double em = 0;        // the size of that glyph
  unsigned char character = 0;
  std::size_t offset = 0;  // of the byte in the stream that printed it
};

struct PrintedPage {
  std::vector<PrintedCell> cells;
};

// The paper: a sheet of one of the formats, or endless (continuous forms).
struct Paper {
  const PaperFormat* sheet = nullptr;
  bool Endless() const { return sheet == nullptr; }
};

}  // namespace lumvar::preview
