#include "preview/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "preview/raster_painter.h"

namespace lumvar::preview {
namespace {

// Rows painted at once: up to 256, in a band of at most 8 MB.
constexpr int kMostBandRows = 256;
constexpr long long kMostBandBytes = 8 << 20;
constexpr long long kMostPngSide = 0x7FFFFFFF;
// Less ink than this is paper.
constexpr unsigned char kInkThreshold = 128;

// libpng's state, released however the writer ends.
struct PngEncoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const ByteSink* sink = nullptr;
  std::optional<Failure> failure;  // of the sink, or of memory
  PngEncoder() = default;
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;
  ~PngEncoder() { png_destroy_write_struct(&png, &info); }
};

// No exception may cross libpng's C frames, and nothing with a destructor
// may be alive when png_error jumps.
bool Deliver(PngEncoder& encoder, png_bytep data, png_size_t length) noexcept {
  try {
    Result<Done> written = (*encoder.sink)(std::string_view(reinterpret_cast<const char*>(data), length));
    if (Failure* failure = std::get_if<Failure>(&written)) encoder.failure = std::move(*failure);
  } catch (const std::bad_alloc&) {
    encoder.failure = Failure{"out of memory"};
  }
  return !encoder.failure;
}

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  if (!Deliver(*static_cast<PngEncoder*>(png_get_io_ptr(png)), data, length)) png_error(png, "not written");
}

void FlushNothing(png_structp) {}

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

// The band's first rows; no object with a destructor lives here, since a
// failing write jumps out of png_write_row.
void WriteRows(png_structp png, const Raster& band, int rows, unsigned char* packed, const unsigned char* paper) {
  const auto width = static_cast<std::size_t>(band.width);
  for (int y = 0; y < rows; ++y) {
    const auto at = static_cast<std::size_t>(y);
    const unsigned char* ink = band.ink.get() + at * width;
    if (!band.rowInked[at]) {
      png_write_row(png, paper);
      continue;
    }
    // Most inked rows are the one above again: the same bars.
    if (y == 0 || !band.rowInked[at - 1] || std::memcmp(ink, ink - width, width) != 0) PackRow(ink, width, packed);
    png_write_row(png, packed);
  }
}

void SetUp(png_structp png, png_infop info, long long width, long long height, double dpi) {
  // One bit to a pixel, as the printer has ink or none: an eighth of the
  // data to compress, which is most of the cost of a preview.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const auto perMetre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
  png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  // A page is mostly white: the fastest compression is nearly as small.
  png_set_compression_level(png, 1);
  // A small window and hash: far fewer pages for zlib to set up, which costs
  // more than the few matches they lose.
  png_set_compression_window_bits(png, 13);
  png_set_compression_mem_level(png, 5);
  png_set_filter(png, 0, PNG_FILTER_NONE);
}

// What is painted, and where the painting is done.
struct PngPicture {
  const std::vector<PageDrawing>& pages;
  const PictureSettings& settings;
  long long width, height;
  Raster& band;
  GlyphCache& glyphs;
  unsigned char* packed;
  const unsigned char* paper;
};

void WritePages(png_structp png, const PngPicture& picture) {
  const double dpi = picture.settings.dpi;
  Raster& band = picture.band;
  GlyphCache& glyphs = picture.glyphs;
  int pageTop = 0;
  for (const PageDrawing& page : picture.pages) {
    const int rows = PageRows(page, dpi);
    for (int done = 0; done < rows; done += band.height) {
      ClearRaster(band);
      band.top = pageTop + done;
      PaintPage(band, page, pageTop, dpi, *picture.settings.font, glyphs);
      WriteRows(png, band, std::min(band.height, rows - done), picture.packed, picture.paper);
    }
    pageTop += rows;
  }
}

// Only the encoder outlives the setjmp: a failure's longjmp leaves nothing
// else behind.
Result<Done> Encode(PngEncoder& encoder, const PngPicture& picture) {
  if (setjmp(png_jmpbuf(encoder.png)))  // libpng's way of reporting a failure
    return encoder.failure ? *encoder.failure : Failure{"the PNG could not be made"};
  png_set_write_fn(encoder.png, &encoder, WriteToSink, FlushNothing);
  png_set_user_limits(encoder.png, static_cast<png_uint_32>(kMostPngSide), static_cast<png_uint_32>(kMostPngSide));
  SetUp(encoder.png, encoder.info, picture.width, picture.height, picture.settings.dpi);
  png_write_info(encoder.png, encoder.info);
  WritePages(encoder.png, picture);
  png_write_end(encoder.png, encoder.info);
  return Done{};
}

}  // namespace

Result<Done> WritePng(const std::vector<PageDrawing>& pages, const PictureSettings& settings, const ByteSink& sink) {
  const double dpi = settings.dpi;
  long long width = 1, height = 0;
  for (const PageDrawing& page : pages) {
    width = std::max<long long>(width, static_cast<long long>(std::ceil(page.width * dpi)));
    height += PageRows(page, dpi);
  }
  if (width > kMostPngSide || height > kMostPngSide || width * height > kMostPngPixels)
    return Failure{"the PNG would be " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels, more than " + std::to_string(kMostPngPixels / 1'000'000) +
                   " million; try a lower --resolution, --page, or PDF"};
  if (std::string why = GlyphsTooLarge(pages, dpi); !why.empty()) return Failure{why};
  const long long rows = std::clamp<long long>(kMostBandBytes / width, 1, kMostBandRows);
  Result<Raster> made = MakeRaster(static_cast<int>(width), static_cast<int>(std::min(height, rows)));
  if (Failure* failure = std::get_if<Failure>(&made)) return *failure;
  std::vector<unsigned char> packed((static_cast<std::size_t>(width) + 7) / 8);
  const std::vector<unsigned char> paper(packed.size(), 0xFF);
  GlyphCache glyphs;
  PngEncoder encoder;
  encoder.sink = &sink;
  encoder.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  encoder.info = encoder.png ? png_create_info_struct(encoder.png) : nullptr;
  if (!encoder.info) return Failure{"out of memory"};
  return Encode(encoder, {pages, settings, width, height, std::get<Raster>(made), glyphs, packed.data(), paper.data()});
}

}  // namespace lumvar::preview
