#include "preview/raster_painter.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace lumvar::preview {
namespace {

// Less ink than this is paper.
constexpr unsigned char kInkThreshold = 128;

int Pixel(double inches, double dpi) { return static_cast<int>(std::lround(inches * dpi)); }

void FillBox(Raster& raster, const Box& box, double dpi, int top) {
  const int x0 = std::clamp(Pixel(box.x0, dpi), 0, raster.width), x1 = std::clamp(Pixel(box.x1, dpi), 0, raster.width);
  const int y0 = std::clamp(top + Pixel(box.y0, dpi), 0, raster.height);
  const int y1 = std::clamp(top + Pixel(box.y1, dpi), 0, raster.height);
  if (x1 <= x0) return;
  for (int y = y0; y < y1; ++y) raster.rowInked[static_cast<std::size_t>(y)] = true;
  for (int y = y0; y < y1; ++y)
    std::fill_n(raster.ink.get() + static_cast<std::ptrdiff_t>(y) * raster.width + x0, x1 - x0, 255);
}

// Ink is the more of what is there and the glyph's coverage.
void Blit(Raster& raster, const FT_Bitmap& bitmap, int left, int top) {
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const int y = top + static_cast<int>(row);
    if (y < 0 || y >= raster.height) continue;
    raster.rowInked[static_cast<std::size_t>(y)] = true;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      const int x = left + static_cast<int>(column);
      if (x < 0 || x >= raster.width) continue;
      const unsigned char coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
      unsigned char& pixel = raster.ink[static_cast<std::size_t>(y) * raster.width + x];
      pixel = std::max(pixel, coverage);
    }
  }
}

void PaintText(Raster& raster, const TextRun& run, double dpi, int top, const TextFont& font) {
  const FT_Face face = font.face.get();
  const GlyphScale scale = ScaleOf(font, run);
  // 26.6 points at the raster's resolution.
  FT_Set_Char_Size(face, std::lround(scale.emWidth * 72 * 64), std::lround(scale.emHeight * 72 * 64),
                   static_cast<FT_UInt>(dpi), static_cast<FT_UInt>(dpi));
  const int baseline = top + Pixel(run.baseline, dpi);
  for (std::size_t i = 0; i < run.text.size(); ++i) {
    const char16_t code = PrintedCharacter(static_cast<unsigned char>(run.text[i]));
    // Hinting would fit the glyph to the pixel grid of a screen, at a cost.
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
    const int cellLeft = Pixel(run.x + run.cellWidth * static_cast<double>(i), dpi);
    Blit(raster, face->glyph->bitmap, cellLeft + face->glyph->bitmap_left, baseline - face->glyph->bitmap_top);
  }
}

// Eight pixels to a byte, the first in the high bit, 1 for paper.
void PackRow(const unsigned char* ink, std::size_t width, unsigned char* packed) {
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    std::uint64_t group = 0;
    std::memcpy(&group, ink + x, sizeof group);
    // Bit 7 of each pixel is set for ink; the product gathers the eight
    // into the top byte, the first pixel highest.
    group = (group >> 7) & 0x0101010101010101ULL;
    packed[x / 8] = static_cast<unsigned char>(~((group * 0x8040201008040201ULL) >> 56));
  }
  if (x < width) {
    unsigned bits = 0;
    for (std::size_t bit = 0; x + bit < width; ++bit) bits |= (ink[x + bit] < kInkThreshold ? 0x80u : 0u) >> bit;
    packed[x / 8] = static_cast<unsigned char>(bits);
  }
}

}  // namespace

std::variant<Raster, std::string> PaintRaster(const std::vector<PageDrawing>& pages, double dpi, const TextFont& font) {
  long long width = 0, height = 0;
  for (const PageDrawing& page : pages) {
    width = std::max<long long>(width, static_cast<long long>(std::ceil(page.width * dpi)));
    height += static_cast<long long>(std::ceil(page.height * dpi));
  }
  if (width > kMostPixelsPerSide || height > kMostPixelsPerSide || width * height > kMostPixels)
    return "the picture would be " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, too large; try a lower --resolution, or --page";
  Raster raster;
  raster.width = static_cast<int>(width);
  raster.height = static_cast<int>(height);
  raster.ink.reset(static_cast<unsigned char*>(std::calloc(raster.Size() ? raster.Size() : 1, 1)));
  if (!raster.ink) return std::string("out of memory for a picture of ") + std::to_string(raster.Size()) + " pixels";
  raster.rowInked.assign(static_cast<std::size_t>(raster.height), false);
  int top = 0;
  for (const PageDrawing& page : pages) {
    for (const Box& box : page.boxes) FillBox(raster, box, dpi, top);
    if (font.face)
      for (const TextRun& run : page.texts) PaintText(raster, run, dpi, top, font);
    top += static_cast<int>(std::ceil(page.height * dpi));
  }
  return raster;
}

namespace {

void AppendToPng(png_structp png, png_bytep data, png_size_t length) {
  try {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");  // no exception may cross libpng's C frames
  }
}

void FlushNothing(png_structp) {}

}  // namespace

std::string EncodePng(const Raster& raster, double dpi, std::string& error) {
  // Everything with a destructor is made before the setjmp, so that a
  // failure's longjmp leaves none of them behind.
  std::string bytes;
  const auto width = static_cast<std::size_t>(raster.width);
  std::vector<unsigned char> row((width + 7) / 8);
  const std::vector<unsigned char> paper(row.size(), 0xFF);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return {};
  }
  if (setjmp(png_jmpbuf(png))) {  // libpng's way of reporting a failure
    png_destroy_write_struct(&png, &info);
    error = "the PNG could not be made";
    return {};
  }
  png_set_write_fn(png, &bytes, AppendToPng, FlushNothing);
  // One bit to a pixel, as the printer has ink or none: an eighth of the
  // data to compress, which is most of the cost of a preview.
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const auto perMetre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
  png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  // A page is mostly white: the fastest compression is nearly as small.
  png_set_compression_level(png, 1);
  // A small window and hash: far fewer pages for zlib to set up, which costs
  // more than the few matches they lose.
  png_set_compression_window_bits(png, 13);
  png_set_compression_mem_level(png, 5);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < raster.height; ++y) {
    const auto at = static_cast<std::size_t>(y);
    const unsigned char* ink = raster.ink.get() + at * width;
    if (!raster.rowInked[at]) {
      png_write_row(png, paper.data());
      continue;
    }
    // Most inked rows are the one above again: the same bars.
    if (y == 0 || !raster.rowInked[at - 1] || std::memcmp(ink, ink - width, width) != 0)
      PackRow(ink, width, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace lumvar::preview
