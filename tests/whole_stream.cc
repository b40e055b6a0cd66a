#include "tests/whole_stream.h"

#include <algorithm>
#include <cmath>

#include "preview/model/stream_interpreter.h"

namespace lumvar::preview {

Result<PrintedStream> InterpretStream(std::string_view stream, PrinterFamily family, const Paper& paper) {
  StreamInterpreter run = StartInterpreting(stream, family, paper);
  run.chunkBytes = stream.size();  // a chunk is then a page
  PrintedStream result;
  PrintedChunk chunk;
  do {
    if (Result<Done> done = InterpretChunk(run, chunk); const Failure* failure = std::get_if<Failure>(&done))
      return *failure;
    if (result.pages.size() == chunk.page) result.pages.emplace_back();
    std::vector<PrintedCell>& cells = result.pages.back().cells;
    cells.insert(cells.end(), chunk.cells.begin(), chunk.cells.end());
  } while (!chunk.streamEnds);
  result.warnings = std::move(run.warnings);
  result.warningCount = run.warningCount;
  return result;
}

std::vector<PageDrawing> LayOutPages(const PrintedStream& stream, const Paper& paper) {
  std::vector<PageDrawing> pages;
  pages.reserve(stream.pages.size());
  for (std::size_t i = 0; i < stream.pages.size(); ++i)
    if (IsTakenOut(stream.pages[i], i, i + 1 == stream.pages.size()))
      pages.push_back(LayOutPage(stream.pages[i], paper));
  return pages;
}

Result<Raster> PaintRaster(const std::vector<PageDrawing>& pages, double dpi, const TextFont& font) {
  double largestEm = 0;
  for (const PageDrawing& page : pages) largestEm = std::max(largestEm, LargestEm(page));
  if (std::string why = GlyphsTooLarge(largestEm, dpi); !why.empty()) return Failure{why};
  int width = 0, height = 0;
  for (const PageDrawing& page : pages) {
    width = std::max(width, static_cast<int>(std::ceil(page.width * dpi)));
    height += PageRows(page, dpi);
  }
  Result<Raster> made = MakeRaster(width, height);
  if (Raster* raster = std::get_if<Raster>(&made)) {
    GlyphCache glyphs;
    int top = 0;
    for (const PageDrawing& page : pages) {
      PaintPage(*raster, page, top, dpi, font, glyphs);
      top += PageRows(page, dpi);
    }
  }
  return made;
}

}  // namespace lumvar::preview
