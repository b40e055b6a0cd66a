// The picture formats, one writer each, all with one signature. A writer
// checks its own limits first, then hands its bytes to the sink a page or a
// band of pixels at a time, so that a picture is never held whole.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "preview/failure.h"
#include "preview/page_layout.h"
#include "preview/text_font.h"

namespace lumvar::preview {

struct PictureSettings {
  double dpi = 0;                  // of a raster
  const TextFont* font = nullptr;  // its face is null when the text is left out
};

// Where a writer's bytes go.
using ByteSink = std::function<Result<Done>(std::string_view bytes)>;

using PictureWriter = Result<Done> (*)(const std::vector<PageDrawing>& pages, const PictureSettings& settings,
                                       const ByteSink& sink);

struct PictureFormat {
  std::string_view name;  // for --format, and the file's extension
  std::string_view what;  // for the help text
  PictureWriter write;
};

// PNG, PDF and SVG.
std::span<const PictureFormat> PictureFormats();

// The format of that name or extension, in any case; null when none is.
const PictureFormat* PictureFormatNamed(std::string_view name);

// "png, pdf or svg", with each name after the prefix.
std::string PictureFormatNames(std::string_view prefix = "");

}  // namespace lumvar::preview
