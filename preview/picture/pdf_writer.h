// The pages as PDF, one PDF page to each, through cairo, a page at a time;
// the text is real text. cairo is loaded only when a PDF is made: its
// libraries would cost more at every start than a whole PNG preview.
#pragma once

#include "preview/picture/picture_writer.h"

namespace lumvar::preview {

// PDF's own limit for a page's side (14,400 units of 1/72 inch), and a
// number of pages that a list of labels never reaches.
inline constexpr double kMostPdfPageInches = 200;
inline constexpr std::size_t kMostPdfPages = 10'000;

Result<Done> WritePdf(const PagesMeasured& measured, const PageFeed& pages, const PictureSettings& settings,
                      const ByteSink& sink);

}  // namespace lumvar::preview
