/*
 * Turns a page's printed cells into a drawing: block glyphs become filled boxes, other characters
 * become runs of text. LayOutPage parts the cells into these two kinds while it measures their
 * extent, then JoinBoxes and RunsOf merge neighbours so that fewer shapes are left to draw. On
 * endless paper the result is moved to stand inside a border; on a sheet it stays where it was
 * printed.
 */
#include "preview/page_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumvar::preview {
namespace {

// Positions are sums of cell widths: equal within this they are one place.
constexpr double kSamePlace = 1e-9;

bool Same(double a, double b) { return std::fabs(a - b) < kSamePlace; }

// A half block inks half its cell: at x 2 with width 1, the left half spans 2 to 2.5 and the right
// half 2.5 to 3.
Box BoxOf(const PrintedCell& cell) {
  const double half = cell.width / 2;
  const double x0 = cell.character == kRightHalf ? cell.x + half : cell.x;
  const double x1 = cell.character == kLeftHalf ? cell.x + half : cell.x + cell.width;
  return {x0, cell.y, x1, cell.y + cell.height, cell.offset};
}

// Boxes of one row that touch become one, then boxes of the same columns
// that touch across rows: Epson's two bar rows become bars 1/4 inch tall.
std::vector<Box> JoinBoxes(std::vector<Box> boxes) {
  std::vector<Box> rows;
  std::sort(boxes.begin(), boxes.end(),
            [](const Box& a, const Box& b) { return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0; });
  for (const Box& box : boxes) {
    if (!rows.empty() && Same(rows.back().y0, box.y0) && box.x0 <= rows.back().x1 + kSamePlace) {
      // The larger end counts, as a box may lie wholly inside the one before it.
      rows.back().x1 = std::max(rows.back().x1, box.x1);
      rows.back().offset = std::min(rows.back().offset, box.offset);
    } else {
      rows.push_back(box);
    }
  }
  // Puts boxes of the same columns next to each other, top first, since the loop below compares
  // each box with the last one joined. The order compares exactly: "equal within a tolerance" does
  // not carry over from a to b to c, and std::sort needs an order that does.
  std::sort(rows.begin(), rows.end(), [](const Box& a, const Box& b) {
    if (a.x0 != b.x0) return a.x0 < b.x0;
    if (a.x1 != b.x1) return a.x1 < b.x1;
    return a.y0 < b.y0;
  });
  std::vector<Box> joined;
  for (const Box& box : rows) {
    Box* last = joined.empty() ? nullptr : &joined.back();
    if (last && Same(last->x0, box.x0) && Same(last->x1, box.x1) && box.y0 <= last->y1 + kSamePlace) {
      last->y1 = std::max(last->y1, box.y1);
      last->offset = std::min(last->offset, box.offset);
    } else {
      joined.push_back(box);
    }
  }
  return joined;
}

// Neighbouring text cells of one line and one pitch.
std::vector<TextRun> RunsOf(std::vector<PrintedCell> cells) {
  // Stable, so that characters printed at the same place keep the order of printing.
  std::stable_sort(cells.begin(), cells.end(), [](const PrintedCell& a, const PrintedCell& b) {
    return a.baseline != b.baseline ? a.baseline < b.baseline : a.x < b.x;
  });
  std::vector<TextRun> runs;
  for (const PrintedCell& cell : cells) {
    TextRun* last = runs.empty() ? nullptr : &runs.back();
    // The cell must start where the run ends: three characters 0.1 wide from x 1 take the next at
    // 1.3. A gap or a second character on the same place starts a new run.
    if (last && Same(last->baseline, cell.baseline) && Same(last->cellWidth, cell.width) && Same(last->em, cell.em) &&
        Same(last->x + last->cellWidth * static_cast<double>(last->text.size()), cell.x)) {
      last->text.push_back(static_cast<char>(cell.character));
    } else {
      runs.push_back({cell.x, cell.y, cell.width, std::string(1, static_cast<char>(cell.character)), cell.offset,
                      cell.baseline, cell.em});
    }
  }
  return runs;
}

// Moves everything by (dx, dy): endless paper is cut to what is printed.
void Shift(PageDrawing& drawing, double dx, double dy) {
  for (Box& box : drawing.boxes) box = {box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy, box.offset};
  for (TextRun& run : drawing.texts) {
    run.x += dx;
    run.y += dy;
    run.baseline += dy;
  }
}

}  // namespace

bool IsBlockGlyph(unsigned char c) { return c == kFullBlock || c == kLeftHalf || c == kRightHalf; }

PageDrawing LayOutPage(const PrintedPage& page, const Paper& paper) {
  PageDrawing drawing;
  std::vector<Box> boxes;
  std::vector<PrintedCell> text;
  double left = 0, top = 0, right = 0, bottom = 0;
  if (!page.cells.empty()) {
    // Starting from the extremes lets the first cell set all four sides. A page without cells
    // keeps zeros, so on endless paper it is as large as its borders.
    left = top = std::numeric_limits<double>::max();
    right = bottom = std::numeric_limits<double>::lowest();
  }
  for (const PrintedCell& cell : page.cells) {
    left = std::min(left, cell.x);
    top = std::min(top, cell.y);
    right = std::max(right, cell.x + cell.width);
    bottom = std::max(bottom, cell.y + cell.height);
    if (IsBlockGlyph(cell.character)) {
      boxes.push_back(BoxOf(cell));
    } else {
      text.push_back(cell);
    }
  }
  drawing.boxes = JoinBoxes(std::move(boxes));
  drawing.texts = RunsOf(std::move(text));
  if (paper.Endless()) {
    drawing.width = right - left + 2 * kEndlessBorder;
    drawing.height = bottom - top + 2 * kEndlessBorder;
    Shift(drawing, kEndlessBorder - left, kEndlessBorder - top);
  } else {
    drawing.width = paper.sheet->width;
    drawing.height = paper.sheet->height;
  }
  return drawing;
}

// A blank page is dropped when it is the last and not the first. Blank pages before it count as
// sheets, and a single blank page is kept.
bool IsTakenOut(const PrintedPage& page, std::size_t index, bool last) {
  return !page.cells.empty() || !last || index == 0;
}

std::vector<PageDrawing> LayOutPages(const PrintedStream& stream, const Paper& paper) {
  std::vector<PageDrawing> pages;
  pages.reserve(stream.pages.size());
  for (std::size_t i = 0; i < stream.pages.size(); ++i)
    if (IsTakenOut(stream.pages[i], i, i + 1 == stream.pages.size()))
      pages.push_back(LayOutPage(stream.pages[i], paper));
  return pages;
}

}  // namespace lumvar::preview
