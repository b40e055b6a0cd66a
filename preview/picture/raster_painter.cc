/*
 * Paints a page's boxes and text into a raster that may hold just a band of the picture's rows.
 * Positions in inches are rounded to pixels, moved down by pageTop to rows of the picture, then
 * taken relative to raster.top and clipped, so one page can be painted again for each band. Code
 * that puts ink in a row must mark it in rowInked, because ClearRaster wipes the marked rows
 * alone. The glyph cache carries rendered characters over from one band or page to the next.
 */
#include "preview/picture/raster_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace lumvar::preview {
namespace {

// A glyph stays within this many ems above its baseline and below it.
constexpr double kGlyphAbove = 2, kGlyphBelow = 1;
// The coverage kept for reuse: when it grows past this, it is let go.
constexpr std::size_t kMostCachedBytes = 64 << 20;

// Rounds to the nearest pixel, 0.25 inch at 203 dpi from 50.75 to 51, so two boxes that share an
// edge meet without a gap.
int PixelsOf(double inches, double dpi) { return static_cast<int>(std::lround(inches * dpi)); }

void MarkInked(Raster& raster, int y0, int y1) {
  for (int y = y0; y < y1; ++y) raster.rowInked[static_cast<std::size_t>(y)] = true;
}

// Rows [y0, y1) of the picture, as rows of the raster.
std::pair<int, int> RowsInRaster(const Raster& raster, int y0, int y1) {
  // With top and height both 256, picture rows 200 to 300 become raster rows 0 to 44. Rows wholly
  // outside give an empty range.
  return {std::clamp(y0 - raster.top, 0, raster.height), std::clamp(y1 - raster.top, 0, raster.height)};
}

void FillBox(Raster& raster, const Box& box, double dpi, int pageTop) {
  const int x0 = std::clamp(PixelsOf(box.x0, dpi), 0, raster.width);
  const int x1 = std::clamp(PixelsOf(box.x1, dpi), 0, raster.width);
  const auto [y0, y1] = RowsInRaster(raster, pageTop + PixelsOf(box.y0, dpi), pageTop + PixelsOf(box.y1, dpi));
  // Nothing is left of a box outside the band, or of one whose edges round to the same pixel.
  if (x1 <= x0 || y1 <= y0) return;
  MarkInked(raster, y0, y1);
  for (int y = y0; y < y1; ++y)
    std::fill_n(raster.ink.get() + static_cast<std::ptrdiff_t>(y) * raster.width + x0, x1 - x0, 255);
}

// Ink is the more of what is there and the glyph's coverage. top is a row
// of the picture.
void Blit(Raster& raster, const RenderedGlyph& glyph, int left, int top) {
  for (int row = 0; row < glyph.rows; ++row) {
    const int y = top + row - raster.top;
    if (y < 0 || y >= raster.height) continue;
    raster.rowInked[static_cast<std::size_t>(y)] = true;
    const unsigned char* coverage = glyph.coverage.data() + static_cast<std::size_t>(row) * glyph.width;
    unsigned char* ink = raster.ink.get() + static_cast<std::size_t>(y) * raster.width;
    // A glyph that sticks out on the left starts at its first visible column: with left at -3,
    // column 3 lands on pixel 0.
    for (int column = std::max(0, -left); column < glyph.width && left + column < raster.width; ++column)
      ink[left + column] = std::max(ink[left + column], coverage[column]);
  }
}

const RenderedGlyph& GlyphOf(GlyphCache& cache, const TextFont& font, char16_t code, long width, long height,
                             double dpi) {
  // Emptied before the lookup, so the reference returned holds until the next call. A caller must
  // not keep it longer.
  if (cache.bytes > kMostCachedBytes) {
    cache.glyphs.clear();
    cache.bytes = 0;
  }
  // The key has neither the font nor the dpi, so one cache serves one font at one resolution.
  const auto [place, fresh] = cache.glyphs.try_emplace({code, width, height});
  RenderedGlyph& glyph = place->second;
  // A character that failed to load stays in the cache with no rows: it is not tried again, and
  // Blit draws nothing for it.
  if (!fresh) return glyph;
  const FT_Face face = font.face.get();
  FT_Set_Char_Size(face, width, height, static_cast<FT_UInt>(dpi), static_cast<FT_UInt>(dpi));
  // Hinting would fit the glyph to the pixel grid of a screen, at a cost.
  if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return glyph;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  glyph.left = face->glyph->bitmap_left;
  glyph.top = face->glyph->bitmap_top;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows));
  // Copied row by row, because FreeType's rows may be padded to a pitch wider than the glyph.
  for (int row = 0; row < glyph.rows; ++row)
    std::memcpy(glyph.coverage.data() + static_cast<std::size_t>(row) * glyph.width,
                bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch, static_cast<std::size_t>(glyph.width));
  cache.bytes += glyph.coverage.size();
  return glyph;
}

void PaintText(Raster& raster, const TextRun& run, double dpi, int pageTop, const TextFont& font, GlyphCache& glyphs) {
  const int baseline = pageTop + PixelsOf(run.baseline, dpi);
  // Skips text outside the band before any glyph is rendered. An em of 0.1 inch at 200 dpi with
  // its baseline on row 500 may touch rows 460 to 520.
  const auto [from, to] = RowsInRaster(raster, baseline - PixelsOf(kGlyphAbove * run.em, dpi),
                                       baseline + PixelsOf(kGlyphBelow * run.em, dpi));
  if (from >= to) return;
  const GlyphScale scale = ScaleOf(font, run);
  // 26.6 points at the raster's resolution.
  const long width = std::lround(scale.emWidth * kPointsPerInch * 64);
  // An em 0.125 inch high is 9 points, passed to FreeType as 576.
  const long height = std::lround(scale.emHeight * kPointsPerInch * 64);
  for (std::size_t i = 0; i < run.text.size(); ++i) {
    const char16_t code = PrintedCharacter(static_cast<unsigned char>(run.text[i]));
    const RenderedGlyph& glyph = GlyphOf(glyphs, font, code, width, height, dpi);
    // Worked out from the run's start for each character, so rounding does not add up: cells of
    // 20.3 pixels put the one at index 10 at 203, not at 200.
    const int cellLeft = PixelsOf(run.x + run.cellWidth * static_cast<double>(i), dpi);
    // FreeType counts a bitmap's top upwards from the baseline, while rows count downwards.
    Blit(raster, glyph, cellLeft + glyph.left, baseline - glyph.top);
  }
}

}  // namespace

int PageRows(const PageDrawing& page, double dpi) { return static_cast<int>(std::ceil(page.height * dpi)); }

Result<Raster> MakeRaster(int width, int height) {
  Raster raster;
  raster.width = width;
  raster.height = height;
  // Zeroed memory is a raster without ink, which agrees with rowInked all false. At least one byte
  // is asked for, as calloc may return null for none and that would pass for a lack of memory.
  raster.ink.reset(static_cast<unsigned char*>(std::calloc(raster.Size() ? raster.Size() : 1, 1)));
  if (!raster.ink) return Failure{"out of memory for a picture of " + std::to_string(raster.Size()) + " pixels"};
  raster.rowInked.assign(static_cast<std::size_t>(raster.height), false);
  return raster;
}

void ClearRaster(Raster& raster) {
  for (int y = 0; y < raster.height; ++y) {
    // An unmarked row is still all zero, so a mostly white band costs little to clear.
    if (!raster.rowInked[static_cast<std::size_t>(y)]) continue;
    std::memset(raster.ink.get() + static_cast<std::size_t>(y) * raster.width, 0,
                static_cast<std::size_t>(raster.width));
    raster.rowInked[static_cast<std::size_t>(y)] = false;
  }
}

void PaintPage(Raster& raster, const PageDrawing& page, int pageTop, double dpi, const TextFont& font,
               GlyphCache& glyphs) {
  for (const Box& box : page.boxes) FillBox(raster, box, dpi, pageTop);
  if (font.face)
    for (const TextRun& run : page.texts) PaintText(raster, run, dpi, pageTop, font, glyphs);
}

double LargestEm(const PageDrawing& page) {
  double largest = 0;
  for (const TextRun& run : page.texts) largest = std::max(largest, run.em);
  return largest;
}

std::string GlyphsTooLarge(double largestEm, double dpi) {
  // An em of exactly the limit still fits, and the empty text says so.
  if (largestEm * dpi <= kMostGlyphPixels) return {};
  return "a character would be " + std::to_string(PixelsOf(largestEm, dpi)) + " pixels tall, more than " +
         std::to_string(kMostGlyphPixels) + "; try a lower --resolution";
}

}  // namespace lumvar::preview
