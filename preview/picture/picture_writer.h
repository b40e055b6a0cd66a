// The picture formats, one writer each, all with one signature. A writer
// checks its own limits against the pages measured (MeasurePage, as the
// survey goes through the stream before anything is written), then goes
// through the pages once to hand its bytes to the sink a page or a swath of
// pixel rows at a time, so that neither the pages nor the picture is ever
// held whole.
#pragma once

#include <cstddef>
#include <optional>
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

struct PageSize {
  double width = 0, height = 0;  // inches
};

// What the writers must know of all the pages before their first byte.
struct PagesMeasured {
  double dpi = 0;                       // of the rows and columns: the picture's
  std::size_t count = 0;                // pages
  double width = 0, height = 0;         // inches: the widest page's width, the heights of all together
  long long columns = 1, rows = 0;      // pixels: the widest page's, all pages' (each on whole rows)
  double largestEm = 0;                 // of any text
  std::optional<PageSize> pdfTooLarge;  // the first page larger than PDF allows
};

// Adds the page to the measures, in page order.
void MeasurePage(PagesMeasured& measured, const PageDrawing& page);

// A visitor of the pages, in order, that measures each into measured.
PageVisitor MeasuringInto(PagesMeasured& measured);

using PictureWriter = Result<Done> (*)(const PagesMeasured& measured, const PageFeed& pages,
                                       const PictureSettings& settings, const ByteSink& sink);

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
