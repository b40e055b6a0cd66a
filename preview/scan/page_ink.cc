/*
 * Keeps the bars and letters of a page as boxes sorted by their top edge, and finds boxes by
 * height or by stream offset. InkPage sorts the marks of one page, IndexInk lists the bars of
 * several such pages by offset, and MarksAcross and BoxesDrawnBy search these two orders. The
 * results are pointers into the pages' marks, so those pages must stay alive and unchanged while
 * an index or a result is in use.
 */
#include "preview/scan/page_ink.h"

#include "base/same_place.h"

#include <algorithm>

namespace lumvar::preview {
namespace {

MarksByTop SortByTop(std::vector<Box> marks) {
  std::sort(marks.begin(), marks.end(), [](const Box& a, const Box& b) { return a.y0 < b.y0; });
  MarksByTop sorted{std::move(marks), 0};
  for (const Box& mark : sorted.marks) sorted.tallest = std::max(sorted.tallest, mark.y1 - mark.y0);
  return sorted;
}

PageInk InkOf(const PageDrawing& page) {
  std::vector<Box> letters;
  letters.reserve(page.texts.size());
  for (const TextRun& run : page.texts) {
    // A glyph stays within its em box, which begins at the top of its cell:
    // each family's cells say how far above the baseline that is.
    const double x1 = run.x + run.cellWidth * static_cast<double>(run.text.size());
    letters.push_back({run.x, run.y, x1, run.y + run.em, run.offset});
  }
  return {SortByTop(page.boxes), SortByTop(std::move(letters))};
}

}  // namespace

InkedPage InkPage(PageDrawing drawing) {
  // Worked out before the drawing is moved from; the ink holds its own copies of the boxes.
  PageInk ink = InkOf(drawing);
  return {std::move(drawing), std::move(ink)};
}

InkedPages IndexInk(std::vector<const InkedPage*> indexed) {
  InkedPages pages;
  pages.pages = std::move(indexed);
  for (std::size_t page = 0; page < pages.pages.size(); ++page)
    for (const Box& box : pages.pages[page]->ink.bars.marks) pages.byOffset.push_back({box.offset, page, &box});
  // Stable, so that boxes drawn by one byte stay in page order and, within a page, in order of
  // their tops.
  std::stable_sort(pages.byOffset.begin(), pages.byOffset.end(),
                   [](const BoxAt& a, const BoxAt& b) { return a.offset < b.offset; });
  return pages;
}

// With a tallest mark of 0.5 and a strip from 3.0, the search starts at the first mark whose top
// is 2.5 or more.
std::vector<const Box*> MarksAcross(const MarksByTop& marks, double y0, double y1) {
  // Only a mark that begins less than the tallest height above the strip
  // can reach into it.
  const auto first = std::lower_bound(marks.marks.begin(), marks.marks.end(), y0 - marks.tallest,
                                      [](const Box& mark, double top) { return mark.y0 < top; });
  std::vector<const Box*> across;
  // The tops ascend, so the first mark that begins below the strip ends the search. One that only
  // touches an edge, to within kSamePlace, is left out.
  for (auto mark = first; mark != marks.marks.end() && mark->y0 < y1 - kSamePlace; ++mark)
    if (mark->y1 > y0 + kSamePlace) across.push_back(&*mark);
  return across;
}

std::vector<PageBoxes> BoxesDrawnBy(const InkedPages& pages, std::size_t first, std::size_t end) {
  const auto from = std::lower_bound(pages.byOffset.begin(), pages.byOffset.end(), first,
                                     [](const BoxAt& at, std::size_t offset) { return at.offset < offset; });
  std::vector<PageBoxes> drawn;
  for (auto at = from; at != pages.byOffset.end() && at->offset < end; ++at) {
    auto onPage = std::find_if(drawn.begin(), drawn.end(), [&at](const PageBoxes& p) { return p.page == at->page; });
    if (onPage == drawn.end()) onPage = drawn.insert(drawn.end(), {at->page, {}});
    onPage->boxes.push_back(at->box);
  }
  // Pages were added as the offsets reached them, which need not be page order.
  std::sort(drawn.begin(), drawn.end(), [](const PageBoxes& a, const PageBoxes& b) { return a.page < b.page; });
  return drawn;
}

}  // namespace lumvar::preview
