// The printed cells as what a painter draws: filled boxes for the block
// glyphs, joined where they touch, and runs of text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "barcode/glyph_table.h"
#include "preview/model/printed_page.h"

namespace lumvar::preview {

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inches
  std::size_t offset = 0;                 // the first stream byte that drew it
};

struct TextRun {
  double x = 0, y = 0;     // the first cell's top left
  double cellWidth = 0;    // every cell of the run is as wide
  std::string text;        // code page 437
  std::size_t offset = 0;  // of the first cell's byte in the stream
  double baseline = 0;     // where the glyphs stand
  double em = 0;           // their size; a glyph's advance is the cell's width
};

struct PageDrawing {
  double width = 0, height = 0;  // inches
  std::vector<Box> boxes;
  std::vector<TextRun> texts;
};

// The full block and the two half blocks: boxes, not text.
bool IsBlockGlyph(unsigned char c);

// Around what endless paper shows.
inline constexpr double kEndlessBorder = 0.25;

// A page's drawing, in inches from its top left. On endless paper a page
// is what is printed on it with a border of 1/4 inch all round.
PageDrawing LayOutPage(const PrintedPage& page, const Paper& paper);

// Whether the page, the one of that index, comes out of the printer: not
// when the last form feed began it and nothing was printed on it.
bool IsTakenOut(const PrintedPage& page, std::size_t index, bool last);

}  // namespace lumvar::preview
