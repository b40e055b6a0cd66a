// The picture formats, one writer each, all with one signature. A writer
// goes through the pages once to check its own limits, then again to hand
// its bytes to the sink a page or a band of pixels at a time, so that
// neither the pages nor the picture is ever held whole.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "preview/layout/page_feed.h"
#include "preview/model/failure.h"
#include "preview/picture/byte_sink.h"
#include "preview/picture/text_font.h"

namespace lumvar::preview {

struct PictureSettings {
  double dpi = 0;                  // of a raster
  const TextFont* font = nullptr;  // its face is null when the text is left out
};

using PictureWriter = Result<Done> (*)(const PageFeed& pages, const PictureSettings& settings, const ByteSink& sink);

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
