#include "preview/picture/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "preview/picture/raster_painter.h"

namespace lumvar::preview {
namespace {

// A swath: the rows painted and encoded at once, up to 256 of them in at
// most 8 MB.
constexpr int kMostSwathRows = 256;
constexpr long long kMostSwathBytes = 8 << 20;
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

// libpng would print its own words on standard error: the run's one line
// of failure is the writer's.
[[noreturn]] void FailQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void WarnNot(png_structp, png_const_charp) {}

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

// The swath's first rows. A failing write jumps out of png_write_row, back
// to the setjmp in WriteSwath: no object with a destructor lives here.
void WriteRows(png_structp png, const Raster& swath, int rows, unsigned char* packed, const unsigned char* paper) {
  const auto width = static_cast<std::size_t>(swath.width);
  for (int y = 0; y < rows; ++y) {
    const auto at = static_cast<std::size_t>(y);
    const unsigned char* ink = swath.ink.get() + at * width;
    if (!swath.rowInked[at]) {
      png_write_row(png, paper);
      continue;
    }
    // Most inked rows are the one above again: the same bars.
    if (y == 0 || !swath.rowInked[at - 1] || std::memcmp(ink, ink - width, width) != 0) PackRow(ink, width, packed);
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

// Each call into libpng that can fail has a frame of its own that sets the
// place its failure jumps back to (libpng's way of reporting one), and
// holds nothing with a destructor: the pages around it may.
bool StartPng(PngEncoder& encoder, long long width, long long height, double dpi) {
  if (setjmp(png_jmpbuf(encoder.png))) return false;
  png_set_write_fn(encoder.png, &encoder, WriteToSink, FlushNothing);
  png_set_user_limits(encoder.png, static_cast<png_uint_32>(kMostPngSide), static_cast<png_uint_32>(kMostPngSide));
  SetUp(encoder.png, encoder.info, width, height, dpi);
  png_write_info(encoder.png, encoder.info);
  return true;
}

bool WriteSwath(PngEncoder& encoder, const Raster& swath, int rows, unsigned char* packed, const unsigned char* paper) {
  if (setjmp(png_jmpbuf(encoder.png))) return false;
  WriteRows(encoder.png, swath, rows, packed, paper);
  return true;
}

bool EndPng(PngEncoder& encoder) {
  if (setjmp(png_jmpbuf(encoder.png))) return false;
  png_write_end(encoder.png, encoder.info);
  return true;
}

Failure FailureOf(const PngEncoder& encoder) {
  return encoder.failure ? *encoder.failure : Failure{"the PNG could not be made"};
}

// The PNG's limits: its side, its pixels, and its largest character.
Result<Done> CheckPngSize(const PagesMeasured& measured) {
  if (measured.columns > kMostPngSide || measured.rows > kMostPngSide ||
      measured.columns * measured.rows > kMostPngPixels)
    return Failure{"the PNG would be " + std::to_string(measured.columns) + " x " + std::to_string(measured.rows) +
                   " pixels, more than " + std::to_string(kMostPngPixels / 1'000'000) +
                   " million; try a lower --resolution, --page, or PDF"};
  if (std::string why = GlyphsTooLarge(measured.largestEm, measured.dpi); !why.empty()) return Failure{why};
  return Done{};
}

}  // namespace

Result<Done> WritePng(const PagesMeasured& measured, const PageFeed& pages, const PictureSettings& settings,
                      const ByteSink& sink) {
  const double dpi = settings.dpi;
  if (Result<Done> checked = CheckPngSize(measured); std::holds_alternative<Failure>(checked)) return checked;
  const long long width = measured.columns, height = measured.rows;
  const long long rows = std::clamp<long long>(kMostSwathBytes / width, 1, kMostSwathRows);
  Result<Raster> made = MakeRaster(static_cast<int>(width), static_cast<int>(std::min(height, rows)));
  if (Failure* failure = std::get_if<Failure>(&made)) return *failure;
  Raster& swath = std::get<Raster>(made);
  std::vector<unsigned char> packed((static_cast<std::size_t>(width) + 7) / 8);
  const std::vector<unsigned char> paper(packed.size(), 0xFF);
  GlyphCache glyphs;
  PngEncoder encoder;
  encoder.sink = &sink;
  encoder.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailQuietly, WarnNot);
  encoder.info = encoder.png ? png_create_info_struct(encoder.png) : nullptr;
  if (!encoder.info) return Failure{"out of memory"};
  if (!StartPng(encoder, width, height, dpi)) return FailureOf(encoder);
  int pageTop = 0;
  Result<Done> written = pages([&](const PageDrawing& page) -> Result<Done> {
    const int pageRows = PageRows(page, dpi);
    for (int done = 0; done < pageRows; done += swath.height) {
      ClearRaster(swath);
      swath.top = pageTop + done;
      PaintPage(swath, page, pageTop, dpi, *settings.font, glyphs);
      if (!WriteSwath(encoder, swath, std::min(swath.height, pageRows - done), packed.data(), paper.data()))
        return FailureOf(encoder);
    }
    pageTop += pageRows;
    return Done{};
  });
  if (std::holds_alternative<Failure>(written)) return written;
  if (!EndPng(encoder)) return FailureOf(encoder);
  return Done{};
}

}  // namespace lumvar::preview
