// The ink on the pages, kept by height and by the stream byte that drew
// it, so that a scan finds a label's bars, and what lies beside them,
// without going through all of a page.
#pragma once

#include <cstddef>
#include <vector>

#include "preview/layout/page_layout.h"

namespace lumvar::preview {

// Marks sorted by their top edge, and the height of the tallest.
struct MarksByTop {
  std::vector<Box> marks;
  double tallest = 0;
};

struct PageInk {
  MarksByTop bars;     // the page's boxes
  MarksByTop letters;  // each run of text, its glyphs' em boxes whole
};

// A page, or a band of one, and its ink.
struct InkedPage {
  PageDrawing drawing;
  PageInk ink;
};

InkedPage InkPage(PageDrawing drawing);

struct BoxAt {
  std::size_t offset = 0;  // of the stream byte that drew it
  std::size_t page = 0;    // of the pages indexed
  const Box* box = nullptr;
};

struct InkedPages {
  std::vector<const InkedPage*> pages;
  std::vector<BoxAt> byOffset;  // every box, in stream order
};

InkedPages IndexInk(std::vector<const InkedPage*> pages);

// The marks that reach into the strip from y0 to y1 (inches, y0 < y1).
std::vector<const Box*> MarksAcross(const MarksByTop& marks, double y0, double y1);

// The boxes drawn by the stream's bytes from first to end, on each page
// they reach, in page order.
struct PageBoxes {
  std::size_t page = 0;
  std::vector<const Box*> boxes;
};
std::vector<PageBoxes> BoxesDrawnBy(const InkedPages& pages, std::size_t first, std::size_t end);

}  // namespace lumvar::preview
