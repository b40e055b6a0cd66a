// The pages of a picture handed to its writer one at a time, each laid out
// as the stream finishes printing it: what is held is one page, however long
// the stream. A stream of few pages is laid out once, and its pages are
// kept.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/layout/page_layout.h"
#include "preview/model/failure.h"

namespace lumvar::preview {

using PageVisitor = std::function<Result<Done>(const PageDrawing& page)>;

// Visits every page in order, and stops at the first failure, which it
// returns.
using PageFeed = std::function<Result<Done>(const PageVisitor& visit)>;

// The pages that the stream prints on the paper and that come out of the
// printer, each laid out as LayOutPage has it.
Result<Done> VisitPages(std::string_view stream, PrinterFamily family, const Paper& paper, const PageVisitor& visit);

// What going through the whole stream once tells before anything is drawn:
// whether the printer can print it, what it warns of, whether it prints
// text, and, when its pages are asked for and they are few, its pages.
struct StreamSurvey {
  std::vector<std::string> warnings;  // the first of them
  std::size_t warningCount = 0;
  bool printsText = false;
  bool pagesKept = false;
  std::vector<PageDrawing> pages;  // every page, when they are kept
};

// Pages are kept up to this many bytes of cells and drawings.
inline constexpr std::size_t kMostKeptPageBytes = 1 << 20;

// Surveys the stream. With a visitor, every page is laid out and handed to
// it as the survey goes (a writer measures the pages then, in the pass that
// must come before its first byte anyway), and kept while they are few; the
// first failure of the visitor ends the survey.
Result<StreamSurvey> SurveyStream(std::string_view stream, PrinterFamily family, const Paper& paper,
                                  const PageVisitor* visit);

// The pages kept, else laid out again from the stream at each pass.
PageFeed FeedPages(const StreamSurvey& survey, std::string_view stream, PrinterFamily family, const Paper& paper);

}  // namespace lumvar::preview
