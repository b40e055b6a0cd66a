/*
 * Works out a page's text area and moves the current line through it, in inches. BoundsOnSheet
 * turns a page geometry and a paper into bounds, which FirstLine and MovePaper then use. The
 * caller keeps the line position between calls.
 */
#include "printer/paper_motion.h"

#include "base/line_end.h"
#include "base/same_place.h"

namespace lumvar {

double TextLength(const PageGeometry& page, const PaperFormat& paper) {
  const double room = paper.height - page.topMargin - page.bottomMargin;
  // The cast drops the fraction; kSamePlace keeps a quotient just under a whole number from losing
  // a line.
  const auto lines = static_cast<long>(room / page.defaultLineSpacing + kSamePlace);  // whole lines only
  return static_cast<double>(lines) * page.defaultLineSpacing;
}

double FirstBaseline(const PageGeometry& page, double lineSpacing) {
  return page.topMargin + page.firstBaselineShare * lineSpacing;
}

PageBounds BoundsOnSheet(const PageGeometry& page, const PaperFormat& paper) {
  return {paper.logicalPageLeft, page.topMargin, page.firstBaselineShare, page.topMargin + TextLength(page, paper)};
}

double FirstLine(const PageBounds& page, double lineSpacing) {
  return page.topMargin + page.firstLineShare * lineSpacing;
}

bool MovePaper(const PageBounds& page, char byte, double lineSpacing, double& line) {
  bool newPage = byte == kFormFeed;
  if (byte == kLineFeed) {
    line += lineSpacing;
    newPage = line > page.bottom + kSamePlace;
  }
  // The distance past the bottom is not carried over.
  if (newPage) line = FirstLine(page, lineSpacing);
  return newPage;
}

}  // namespace lumvar
