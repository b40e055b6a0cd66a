#include "preview/layout/page_layout.h"

#include "base/same_place.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace lumvar::preview {
namespace {

bool Same(double a, double b) { return std::fabs(a - b) < kSamePlace; }

Box BoxOf(const PrintedCell& cell) {
  const double half = cell.width / 2;
  const double x0 = cell.character == kRightHalf ? cell.x + half : cell.x;
  const double x1 = cell.character == kLeftHalf ? cell.x + half : cell.x + cell.width;
  return {x0, cell.y, x1, cell.y + cell.height, cell.offset};
}

using BoxRange = std::vector<Box>::iterator;
using BoxOrder = bool (*)(const Box& a, const Box& b);

// Orders by the keys in turn, then by the stream: the same boxes come out
// in the same order whatever order they went in, on a band of the page as
// on the whole page.
bool ByTopBottomLeft(const Box& a, const Box& b) {
  return std::tie(a.y0, a.y1, a.x0, a.offset) < std::tie(b.y0, b.y1, b.x0, b.offset);
}
bool ByBottomLeft(const Box& a, const Box& b) {
  return std::tie(a.y1, a.x0, a.offset) < std::tie(b.y1, b.x0, b.offset);
}
bool ByLeft(const Box& a, const Box& b) { return std::tie(a.x0, a.offset) < std::tie(b.x0, b.offset); }
bool ByLeftRightTop(const Box& a, const Box& b) {
  return std::tie(a.x0, a.x1, a.y0, a.offset) < std::tie(b.x0, b.x1, b.y0, b.offset);
}
bool ByRightTop(const Box& a, const Box& b) { return std::tie(a.x1, a.y0, a.offset) < std::tie(b.x1, b.y0, b.offset); }
bool ByTop(const Box& a, const Box& b) { return std::tie(a.y0, a.offset) < std::tie(b.y0, b.offset); }

// In boxes ordered by the key and then by rest, hands on each run whose
// keys lie within kSamePlace of the next one's, ordered by rest: sums of
// pitches that reach one place by different ways differ in their last bits.
template <typename Take>
void ForEachRun(BoxRange first, BoxRange last, double Box::*key, BoxOrder rest, const Take& take) {
  while (first != last) {
    BoxRange end = first + 1;
    while (end != last && Same((*(end - 1)).*key, (*end).*key)) ++end;
    if ((*first).*key != (*(end - 1)).*key) std::sort(first, end, rest);
    take(first, end);
    first = end;
  }
}

// Boxes along one line, in the order of their starts, that touch, from
// one's end to the next one's start, become one.
void JoinTouching(BoxRange first, BoxRange last, double Box::*start, double Box::*end, std::vector<Box>& joined) {
  const std::size_t before = joined.size();
  for (BoxRange box = first; box != last; ++box) {
    if (joined.size() > before && (*box).*start <= joined.back().*end + kSamePlace) {
      joined.back().*end = std::max(joined.back().*end, (*box).*end);
      joined.back().offset = std::min(joined.back().offset, box->offset);
    } else {
      joined.push_back(*box);
    }
  }
}

// Boxes of one row (the same top and bottom) that touch become one, then
// boxes of one column (the same left and right edges) that touch across
// rows: Epson's two bar rows become bars 1/4 inch tall.
std::vector<Box> JoinBoxes(std::vector<Box> boxes) {
  std::vector<Box> rows;
  std::sort(boxes.begin(), boxes.end(), ByTopBottomLeft);
  ForEachRun(boxes.begin(), boxes.end(), &Box::y0, ByBottomLeft, [&rows](BoxRange top, BoxRange topEnd) {
    ForEachRun(top, topEnd, &Box::y1, ByLeft,
               [&rows](BoxRange row, BoxRange rowEnd) { JoinTouching(row, rowEnd, &Box::x0, &Box::x1, rows); });
  });
  std::vector<Box> joined;
  std::sort(rows.begin(), rows.end(), ByLeftRightTop);
  ForEachRun(rows.begin(), rows.end(), &Box::x0, ByRightTop, [&joined](BoxRange left, BoxRange leftEnd) {
    ForEachRun(left, leftEnd, &Box::x1, ByTop, [&joined](BoxRange column, BoxRange columnEnd) {
      JoinTouching(column, columnEnd, &Box::y0, &Box::y1, joined);
    });
  });
  return joined;
}

// Neighbouring text cells of one line and one pitch.
std::vector<TextRun> RunsOf(std::vector<PrintedCell> cells) {
  std::stable_sort(cells.begin(), cells.end(), [](const PrintedCell& a, const PrintedCell& b) {
    return a.baseline != b.baseline ? a.baseline < b.baseline : a.x < b.x;
  });
  std::vector<TextRun> runs;
  for (const PrintedCell& cell : cells) {
    TextRun* last = runs.empty() ? nullptr : &runs.back();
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

// A sheet shows only what falls on it: a glyph larger than the top margin
// is cut at the paper's edge.
void ClipToSheet(PageDrawing& drawing) {
  std::vector<Box> kept;
  for (Box box : drawing.boxes) {
    box.x0 = std::max(box.x0, 0.0);
    box.y0 = std::max(box.y0, 0.0);
    box.x1 = std::min(box.x1, drawing.width);
    box.y1 = std::min(box.y1, drawing.height);
    if (box.x0 < box.x1 && box.y0 < box.y1) kept.push_back(box);
  }
  drawing.boxes = std::move(kept);
}
}  // namespace

bool IsBlockGlyph(unsigned char c) { return c == kFullBlock || c == kLeftHalf || c == kRightHalf; }

PageDrawing LayOutPage(const PrintedPage& page, const Paper& paper) {
  PageDrawing drawing;
  std::vector<Box> boxes;
  std::vector<PrintedCell> text;
  double left = 0, top = 0, right = 0, bottom = 0;
  if (!page.cells.empty()) {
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
    ClipToSheet(drawing);
  }
  return drawing;
}

bool IsTakenOut(const PrintedPage& page, std::size_t index, bool last) {
  return !page.cells.empty() || !last || index == 0;
}

}  // namespace lumvar::preview
