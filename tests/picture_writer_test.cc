// Each writer on each kind of glyph, read back by an independent
// rasteriser: the PNG by libpng, the PDF by pdftoppm, the SVG by
// rsvg-convert. Blocks must fill their exact place, and a character must be
// the same glyph in every format.
#include "preview/picture/picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "preview/model/stream_interpreter.h"
#include "tests/memory_printer.h"
#include "tests/png_image.h"
#include "tests/test_support.h"
#include "tests/whole_stream.h"

namespace lumvar::preview {
namespace {

using testing::CommandOutput;
using testing::HaveTool;
using testing::Png;
using testing::TempDir;

constexpr double kDpi = 300;

std::vector<PageDrawing> DrawingOf(const std::string& stream) {
  return LayOutPages(std::get<PrintedStream>(InterpretStream(stream, PrinterFamily::kHp, {})), {});
}

Result<std::string> Written(const PictureFormat& format, const std::vector<PageDrawing>& pages, const TextFont& font) {
  std::string bytes;
  const ByteSink sink = [&bytes](std::string_view piece) -> Result<Done> {
    bytes.append(piece);
    return Done{};
  };
  const PageFeed feed = [&pages](const PageVisitor& visit) -> Result<Done> {
    for (const PageDrawing& page : pages)
      if (Result<Done> visited = visit(page); std::holds_alternative<Failure>(visited)) return visited;
    return Done{};
  };
  PagesMeasured measured;
  measured.dpi = kDpi;
  for (const PageDrawing& page : pages) MeasurePage(measured, page);
  Result<Done> written = format.write(measured, feed, {kDpi, &font}, sink);
  if (const Failure* failure = std::get_if<Failure>(&written)) return *failure;
  return bytes;
}

// The picture at 300 dpi as the format's own reader draws it.
Png Rasterised(const PictureFormat& format, const std::string& bytes, const TempDir& dir) {
  const std::string file = dir.File("picture." + std::string(format.name)), png = dir.File("read.png");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  if (format.name == "pdf") CommandOutput("pdftoppm -r 300 -png -singlefile '" + file + "' '" + dir.File("read") + "'");
  if (format.name == "svg") CommandOutput("rsvg-convert -d 300 -p 300 -o '" + png + "' '" + file + "'");
  return testing::ReadPng(format.name == "png" ? file : png);
}

struct InkBounds {
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // [x0, x1) x [y0, y1)
};

InkBounds BoundsOf(const Png& image) {
  InkBounds ink;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.Ink(x, y)) {
        ++ink.count;
        ink.x0 = std::min(ink.x0, x);
        ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x + 1);
        ink.y1 = std::max(ink.y1, y + 1);
      }
  return ink;
}

// How much of the ink of two pictures is the same: 1 for the same shape.
double Overlap(const Png& a, const Png& b) {
  int both = 0, either = 0;
  for (int y = 0; y < std::min(a.height, b.height); ++y)
    for (int x = 0; x < std::min(a.width, b.width); ++x) {
      both += a.Ink(x, y) && b.Ink(x, y);
      either += a.Ink(x, y) || b.Ink(x, y);
    }
  return either == 0 ? 1 : static_cast<double>(both) / either;
}

bool CanReadEveryFormat() { return HaveTool("pdftoppm") && HaveTool("rsvg-convert"); }

TEST(PictureWriterTest, EveryGlyphInEveryFormat) {
  if (!CanReadEveryFormat())
    LUMVAR_SKIP("pdftoppm (poppler-utils) and rsvg-convert (librsvg2-bin) are needed to read PDF and SVG");
  Result<TextFont> loaded = LoadTextFont();
  if (const Failure* failure = std::get_if<Failure>(&loaded)) LUMVAR_SKIP(failure->message);
  const TextFont& font = std::get<TextFont>(loaded);
  // At 10 cpi on endless paper the cell is 0.1 in wide and one em, 1/6 in,
  // tall, 1/4 in from the picture's top left.
  const auto pixel = [](double inches) { return inches * kDpi; };
  const double left = 0.25, top = 0.25, right = 0.35, bottom = 0.25 + 1.0 / 6;
  struct Block {
    unsigned char glyph;
    double x0, x1;  // inches; no x1: no ink at all
  };
  const Block blocks[] = {{219, left, right}, {221, left, 0.30}, {222, 0.30, right}, {' ', 0, 0}};
  // Characters, the DEL of code page 437 among them: its house.
  const unsigned char characters[] = {'A', 0x7F, 0xE1, 0xB0};
  TempDir dir;
  for (const PictureFormat& format : PictureFormats()) {
    SCOPED_TRACE(std::string(format.name));
    for (const Block& block : blocks) {
      SCOPED_TRACE("glyph " + std::to_string(block.glyph));
      const Result<std::string> bytes =
          Written(format, DrawingOf("\x1b(s10H" + std::string(1, char(block.glyph))), font);
      ASSERT_TRUE(std::holds_alternative<std::string>(bytes)) << std::get<Failure>(bytes).message;
      const InkBounds ink = BoundsOf(Rasterised(format, std::get<std::string>(bytes), dir));
      if (block.x1 == 0) {
        EXPECT_EQ(ink.count, 0);
        continue;
      }
      EXPECT_NEAR(ink.x0, pixel(block.x0), 1);
      EXPECT_NEAR(ink.x1, pixel(block.x1), 1);
      EXPECT_NEAR(ink.y0, pixel(top), 1);
      EXPECT_NEAR(ink.y1, pixel(bottom), 1);
      EXPECT_GE(ink.count, 0.98 * (ink.x1 - ink.x0) * (ink.y1 - ink.y0)) << "solid";
    }
  }
  for (const unsigned char character : characters) {
    SCOPED_TRACE("character " + std::to_string(character));
    const std::vector<PageDrawing> pages = DrawingOf("\x1b(s10H" + std::string(1, char(character)));
    std::optional<Png> first;
    for (const PictureFormat& format : PictureFormats()) {
      SCOPED_TRACE(std::string(format.name));
      const Result<std::string> bytes = Written(format, pages, font);
      ASSERT_TRUE(std::holds_alternative<std::string>(bytes));
      const Png picture = Rasterised(format, std::get<std::string>(bytes), dir);
      const InkBounds ink = BoundsOf(picture);
      ASSERT_GT(ink.count, 0) << "a glyph is drawn";
      EXPECT_GE(ink.x0, pixel(left) - 1) << "within its cell";
      EXPECT_LE(ink.x1, pixel(right) + 1) << "within its cell";
      EXPECT_GE(ink.y0, pixel(top) - 1);
      EXPECT_LE(ink.y1, pixel(bottom) + 1);
      if (!first) {
        first = picture;
      } else {
        EXPECT_GT(Overlap(*first, picture), 0.6) << "the same glyph as in PNG";
      }
    }
  }
}

// The PNG is painted a swath of rows at a time: every pixel is as it is
// when the whole picture is painted at once, text cut by a swath's edge
// included.
TEST(PictureWriterTest, SwathsPaintAsTheWholePicture) {
  Result<TextFont> loaded = LoadTextFont();
  if (const Failure* failure = std::get_if<Failure>(&loaded)) LUMVAR_SKIP(failure->message);
  const TextFont& font = std::get<TextFont>(loaded);
  std::string stream;
  for (int i = 0; i < 40; ++i) stream += testing::ExpectedStream("LABEL " + std::to_string(i), i % 2 == 0);
  const std::vector<PageDrawing> pages = LayOutPages(
      std::get<PrintedStream>(InterpretStream(stream, PrinterFamily::kHp, Paper{&kLetterPaper})), Paper{&kLetterPaper});
  ASSERT_GE(pages.size(), 2u);
  const Result<std::string> bytes = Written(*PictureFormatNamed("png"), pages, font);
  ASSERT_TRUE(std::holds_alternative<std::string>(bytes));
  TempDir dir;
  const Png banded = Rasterised(*PictureFormatNamed("png"), std::get<std::string>(bytes), dir);
  const Result<Raster> whole = PaintRaster(pages, kDpi, font);
  ASSERT_TRUE(std::holds_alternative<Raster>(whole));
  const Raster& raster = std::get<Raster>(whole);
  ASSERT_EQ(banded.width, raster.width);
  ASSERT_EQ(banded.height, raster.height);
  int differing = 0, inked = 0;
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x) {
      const bool ink = raster.ink[static_cast<std::size_t>(y) * raster.width + x] >= 128;
      inked += ink;
      differing += ink != banded.Ink(x, y);
    }
  EXPECT_GT(inked, 0);
  EXPECT_EQ(differing, 0);
}

// Every writer goes through the pages once, whatever it must know before
// its first byte: that was measured as the survey went through the stream,
// and going through the pages of a long stream again interprets it again.
TEST(PictureWriterTest, EveryWriterGoesThroughThePagesOnce) {
  const std::vector<PageDrawing> pages =
      DrawingOf(testing::ExpectedStream("ONCE", true) + "\f" + testing::ExpectedStream("MORE", true));
  ASSERT_EQ(pages.size(), 2u);
  PagesMeasured measured;
  measured.dpi = kDpi;
  for (const PageDrawing& page : pages) MeasurePage(measured, page);
  const TextFont font;  // no face: the text is left out
  for (const PictureFormat& format : PictureFormats()) {
    SCOPED_TRACE(format.name);
    int passes = 0;
    std::size_t visited = 0;
    const PageFeed feed = [&](const PageVisitor& visit) -> Result<Done> {
      ++passes;
      for (const PageDrawing& page : pages) {
        ++visited;
        if (Result<Done> done = visit(page); std::holds_alternative<Failure>(done)) return done;
      }
      return Done{};
    };
    std::string bytes;
    const ByteSink sink = [&bytes](std::string_view piece) -> Result<Done> {
      bytes.append(piece);
      return Done{};
    };
    const Result<Done> written = format.write(measured, feed, {kDpi, &font}, sink);
    if (const Failure* failure = std::get_if<Failure>(&written)) FAIL() << failure->message;
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(visited, pages.size());
    EXPECT_FALSE(bytes.empty());
  }
}

// The SVG names the font the other writers drew with, so that its reader
// can find it.
TEST(PictureWriterTest, SvgNamesTheFontUsed) {
  const struct {
    const char* file;
    const char* family;
  } fonts[] = {{"/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", "Nimbus Mono PS"},
               {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "DejaVu Sans Mono"}};
  for (const auto& [file, family] : fonts) {
    SCOPED_TRACE(family);
    if (!std::ifstream(file)) LUMVAR_SKIP(std::string(file) + " (fonts-urw-base35, fonts-dejavu-core) is not there");
    ASSERT_EQ(setenv("LUMVAR_PREVIEW_FONT", file, 1), 0);
    Result<TextFont> loaded = LoadTextFont();
    unsetenv("LUMVAR_PREVIEW_FONT");
    ASSERT_TRUE(std::holds_alternative<TextFont>(loaded));
    const Result<std::string> svg = Written(*PictureFormatNamed("svg"), DrawingOf("*A*"), std::get<TextFont>(loaded));
    ASSERT_TRUE(std::holds_alternative<std::string>(svg));
    EXPECT_NE(std::get<std::string>(svg).find("font-family=\"" + std::string(family) + ", monospace\""),
              std::string::npos)
        << std::get<std::string>(svg);
  }
}

}  // namespace
}  // namespace lumvar::preview
