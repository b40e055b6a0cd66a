// The pages as SVG, written directly a page at a time: boxes as rectangles
// and the text as real text, which a search or a screen reader finds.
#pragma once

#include "preview/picture/picture_writer.h"

namespace lumvar::preview {

// The pages stand one below the other in one picture: past this many it is
// no preview any more.
inline constexpr std::size_t kMostSvgPages = 10'000;

Result<Done> WriteSvg(const PagesMeasured& measured, const PageFeed& pages, const PictureSettings& settings,
                      const ByteSink& sink);

}  // namespace lumvar::preview
