// The pages as one PNG, one below the other, painted and encoded a swath of
// rows at a time: the whole picture is never in memory.
#pragma once

#include "preview/picture/picture_writer.h"

namespace lumvar::preview {

// A PNG's side may be up to 2^31 - 1 pixels; past this many pixels the
// work takes longer than anyone waits for a preview (some 2 s).
inline constexpr long long kMostPngPixels = 2'000'000'000;

Result<Done> WritePng(const PagesMeasured& measured, const PageFeed& pages, const PictureSettings& settings,
                      const ByteSink& sink);

}  // namespace lumvar::preview
