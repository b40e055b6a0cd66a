// Paints pages into pixels. Block glyphs have sharp edges, each on the pixel
// nearest its exact place; a raster may hold a swath of the picture's rows
// only, and a swath paints exactly as those rows of the whole would.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "preview/layout/page_layout.h"
#include "preview/model/failure.h"
#include "preview/picture/text_font.h"

namespace lumvar::preview {

struct FreePixels {
  void operator()(unsigned char* pixels) const { std::free(pixels); }
};

// Ink, not light: 0 is paper and 255 full ink, so that a fresh raster is
// memory the system hands out zeroed, with nothing to clear.
struct Raster {
  int width = 0, height = 0;
  int top = 0;                                       // the picture's row that is the raster's first
  std::unique_ptr<unsigned char[], FreePixels> ink;  // row by row
  std::vector<bool> rowInked;                        // rows never drawn on are still all paper
  std::size_t Size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// A character's coverage as FreeType renders it, kept for its next use: a
// page of text holds few different characters.
struct RenderedGlyph {
  int left = 0, top = 0;  // of the bitmap, from the pen on the baseline
  int width = 0, rows = 0;
  std::vector<unsigned char> coverage;  // row by row
};

struct GlyphCache {
  std::map<std::tuple<char16_t, long, long>, RenderedGlyph> glyphs;  // character, 26.6 width and height
  std::size_t bytes = 0;                                             // of all the coverage kept
};

// A character larger than this is refused rather than rendered: its bitmap
// alone would be more than a swath of a page.
inline constexpr int kMostGlyphPixels = 4000;

// The largest em of the page's text; 0 when it has none.
double LargestEm(const PageDrawing& page);

// Why no raster of text of this largest em can be painted at this
// resolution; empty when one can.
std::string GlyphsTooLarge(double largestEm, double dpi);

// The rows of a page's picture: a page begins on a whole row.
int PageRows(const PageDrawing& page, double dpi);

// All paper.
Result<Raster> MakeRaster(int width, int height);

// Makes the rows drawn on paper again.
void ClearRaster(Raster& raster);

// Paints what of the page falls into the raster's rows; the page begins at
// the picture's row pageTop.
void PaintPage(Raster& raster, const PageDrawing& page, int pageTop, double dpi, const TextFont& font,
               GlyphCache& glyphs);

}  // namespace lumvar::preview
