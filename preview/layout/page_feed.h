// The pages of a picture handed to its writer one at a time, each laid out
// as the stream finishes printing it, as often as the writer goes through
// them: what is held is one page, however long the stream. A stream of few
// pages is laid out once, and its pages are kept.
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

// The pages that the stream prints on the paper, as LayOutPages has them.
Result<Done> VisitPages(std::string_view stream, PrinterFamily family, const Paper& paper, const PageVisitor& visit);

// What going through the whole stream once tells before anything is drawn:
// whether the printer can print it, what it warns of, whether it prints
// text, and, when asked and they are few, its pages.
struct StreamSurvey {
  std::vector<std::string> warnings;  // the first of them
  std::size_t warningCount = 0;
  bool printsText = false;
  bool pagesKept = false;
  std::vector<PageDrawing> pages;  // every page, when they are kept
};

// Pages are kept up to this many bytes of cells and drawings.
inline constexpr std::size_t kMostKeptPageBytes = 1 << 20;

Result<StreamSurvey> SurveyStream(std::string_view stream, PrinterFamily family, const Paper& paper, bool keepPages);

// The pages kept, else laid out again from the stream at each pass.
PageFeed FeedPages(const StreamSurvey& survey, std::string_view stream, PrinterFamily family, const Paper& paper);

}  // namespace lumvar::preview
