// The preview's stages on a whole stream at once, for the tests: the
// program itself goes through a stream a chunk at a time and holds a page,
// or a band of one, at most.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "preview/layout/page_layout.h"
#include "preview/model/failure.h"
#include "preview/model/printed_page.h"
#include "preview/picture/raster_painter.h"
#include "preview/picture/text_font.h"

namespace lumvar::preview {

// Every page that the stream prints, cell by cell.
struct PrintedStream {
  std::vector<PrintedPage> pages;
  std::vector<std::string> warnings;  // commands skipped: the first of them
  std::size_t warningCount = 0;       // and how many there are
};

// The cells printed, or why the stream cannot be printed.
Result<PrintedStream> InterpretStream(std::string_view stream, PrinterFamily family, const Paper& paper);

// The drawings of the pages taken out.
std::vector<PageDrawing> LayOutPages(const PrintedStream& stream, const Paper& paper);

// The whole picture in one raster, the pages one below the other, as the
// PNG writer paints it a swath of rows at a time.
Result<Raster> PaintRaster(const std::vector<PageDrawing>& pages, double dpi, const TextFont& font);

}  // namespace lumvar::preview
