// The pages of a picture handed to its writer one at a time, each laid out
// as the stream finishes printing it, as often as the writer goes through
// them: what is held is one page, however long the stream.
#pragma once

#include <functional>
#include <string_view>

#include "preview/failure.h"
#include "preview/page_layout.h"

namespace lumvar::preview {

using PageVisitor = std::function<Result<Done>(const PageDrawing& page)>;

// Visits every page in order, and stops at the first failure, which it
// returns.
using PageFeed = std::function<Result<Done>(const PageVisitor& visit)>;

// The pages that the stream prints on the paper, as LayOutPages has them.
Result<Done> VisitPages(std::string_view stream, PrinterFamily family, const Paper& paper, const PageVisitor& visit);

}  // namespace lumvar::preview
