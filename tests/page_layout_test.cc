#include "preview/layout/page_layout.h"

#include <gtest/gtest.h>

#include "preview/model/stream_interpreter.h"
#include "tests/whole_stream.h"

namespace lumvar::preview {
namespace {

std::vector<PageDrawing> LayOut(std::string_view stream, const Paper& paper = {}) {
  return LayOutPages(std::get<PrintedStream>(InterpretStream(stream, PrinterFamily::kEpson, paper)), paper);
}

// Two rows of blocks 1/8 in apart join into bars 1/4 in tall; half blocks
// draw half a cell; a row 1/6 in lower stays apart.
TEST(PageLayoutTest, BlockRowsJoinIntoBars) {
  const std::vector<PageDrawing> pages = LayOut(
      "\x1b"
      "0\xdb\xdd \xde\r\n\xdb\xdd \xde\x1b"
      "2\r\n\xdb",
      Paper{&kLetterPaper});
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<Box>& boxes = pages[0].boxes;
  const double top = 0.5, third = 0.5 + 1.0 / 8 + 1.0 / 6;
  // Each box keeps the offset of the first byte that drew it.
  const Box expected[] = {
      {0.25, third, 0.35, third + 0.125, 16},  // the third row alone
      {0.25, top, 0.40, top + 0.25, 2},        // full and left half touch: 1.5 cells
      {0.60, top, 0.65, top + 0.25, 5},        // the right half of the fourth cell
  };
  ASSERT_EQ(boxes.size(), std::size(expected));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(boxes[i].x0, expected[i].x0, 1e-9);
    EXPECT_NEAR(boxes[i].y0, expected[i].y0, 1e-9);
    EXPECT_NEAR(boxes[i].x1, expected[i].x1, 1e-9);
    EXPECT_NEAR(boxes[i].y1, expected[i].y1, 1e-9);
    EXPECT_EQ(boxes[i].offset, expected[i].offset);
  }
}

// Blocks in one column join only where they touch, however the column was
// reached: twelve condensed cells and seven at 10 cpi are 0.7 in, as sums
// of the pitches a few billionths of an inch apart.
TEST(PageLayoutTest, BlocksOfOneColumnFarApartStayApart) {
  const std::string stream = "\x0f" + std::string(12, ' ') + "\x12\xdb" + "\r\n\n\n" + std::string(7, ' ') + "\xdb";
  const std::vector<PageDrawing> pages = LayOut(stream, Paper{&kLetterPaper});
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<Box>& boxes = pages[0].boxes;
  ASSERT_EQ(boxes.size(), 2u);
  for (const Box& box : boxes) {
    EXPECT_NEAR(box.x0, 0.95, 1e-9);
    EXPECT_NEAR(box.x1, 1.05, 1e-9);
    EXPECT_NEAR(box.y1 - box.y0, 9.0 / 72, 1e-9) << "one row";
  }
  EXPECT_EQ(std::min(boxes[0].offset, boxes[1].offset), 14u);
  EXPECT_EQ(std::max(boxes[0].offset, boxes[1].offset), 26u);
}

// Endless paper is cut to what is printed with 1/4 in all round; a sheet
// keeps its size and the print its place.
TEST(PageLayoutTest, EndlessPaperHasABorder) {
  const std::vector<PageDrawing> endless = LayOut("\r\n\n\xdb");
  ASSERT_EQ(endless.size(), 1u);
  EXPECT_NEAR(endless[0].width, 0.1 + 0.5, 1e-9);
  EXPECT_NEAR(endless[0].height, 0.125 + 0.5, 1e-9);
  EXPECT_NEAR(endless[0].boxes[0].x0, 0.25, 1e-9);
  EXPECT_NEAR(endless[0].boxes[0].y0, 0.25, 1e-9);
  const std::vector<PageDrawing> sheet = LayOut("\r\n\n\xdb", Paper{&kLetterPaper});
  EXPECT_NEAR(sheet[0].width, 8.5, 1e-9);
  EXPECT_NEAR(sheet[0].boxes[0].y0, 0.5 + 2.0 / 6, 1e-9);
}

TEST(PageLayoutTest, TextRunsOfOneLineAndPitch) {
  const std::vector<PageDrawing> pages = LayOut(" *HELLO*\x0f*A*\r\nB");
  const std::vector<TextRun>& texts = pages[0].texts;
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "*HELLO*");
  EXPECT_EQ(texts[1].text, "*A*");
  EXPECT_NEAR(texts[1].cellWidth, 7.0 / 120, 1e-9);
  EXPECT_EQ(texts[2].text, "B");
}

// A LaserJet's block glyph is one em tall, and its em follows the pitch:
// the rows of lumvar's HP label, at 30 cpi and 8 lpi, never join.
TEST(PageLayoutTest, LaserJetBlockRowsJoinOnlyWhenTheEmFillsTheLine) {
  const struct {
    int pitch, linesPerInch;
    double row, gap;  // inches; a gap of 0: one bar of two rows
  } cases[] = {
      {30, 8, 0.055, 0.070},
      {30, 12, 0.055, 0.028},
      {30, 16, 0.055, 0.008},
      {10, 6, 1.0 / 6, 0},
  };
  constexpr double kPixel = 1.0 / 600;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pitch) + " cpi, " + std::to_string(c.linesPerInch) + " lpi");
    const std::string stream =
        "\x1b(s" + std::to_string(c.pitch) + "H\x1b&l" + std::to_string(c.linesPerInch) + "D\xdb\r\n\xdb";
    const PrintedStream printed = std::get<PrintedStream>(InterpretStream(stream, PrinterFamily::kHp, {}));
    const std::vector<Box> boxes = LayOutPages(printed, {})[0].boxes;
    if (c.gap == 0) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NEAR(boxes[0].y1 - boxes[0].y0, 2 * c.row, 1e-9);
      continue;
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[0].y1 - boxes[0].y0, c.row, kPixel);
    EXPECT_NEAR(boxes[1].y1 - boxes[1].y0, c.row, kPixel);
    EXPECT_NEAR(boxes[1].y0 - boxes[0].y1, c.gap, kPixel);
  }
}

// Text stands on the line's baseline at the em of its pitch.
TEST(PageLayoutTest, LaserJetTextStandsOnItsBaseline) {
  const PrintedStream printed =
      std::get<PrintedStream>(InterpretStream("*A*\r\n\x1b(s30H*B*", PrinterFamily::kHp, Paper{&kLetterPaper}));
  const std::vector<TextRun> texts = LayOutPages(printed, Paper{&kLetterPaper})[0].texts;
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[0].baseline, 0.625, 1e-9);
  EXPECT_NEAR(texts[0].em, 12.0 / 72, 1e-9);
  EXPECT_NEAR(texts[1].baseline, 0.625 + 1.0 / 6, 1e-9);
  EXPECT_NEAR(texts[1].em, 4.0 / 72, 1e-9);
  EXPECT_NEAR(texts[1].cellWidth, 1.0 / 30, 1e-9);
}

// A block one em of 1 cpi tall reaches above the sheet's top, and past its
// right edge further along the line: a sheet shows what falls on it.
TEST(PageLayoutTest, SheetsCutWhatFallsOffThem) {
  const std::string stream = "\x1b(s1H\xdb" + std::string(7, ' ') + "\xdb\xdb";
  const PrintedStream printed =
      std::get<PrintedStream>(InterpretStream(stream, PrinterFamily::kHp, Paper{&kLetterPaper}));
  const std::vector<Box> boxes = LayOutPages(printed, Paper{&kLetterPaper})[0].boxes;
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(boxes[0].y0, 0, 1e-9) << "cut at the top edge: the em is 120 points, 3/4 of it above 0.625 in";
  EXPECT_NEAR(boxes[0].y1, 0.625 + 0.25 * 120 / 72, 1e-9);
  EXPECT_NEAR(boxes[1].x0, 8.25, 1e-9);
  EXPECT_NEAR(boxes[1].x1, 8.5, 1e-9) << "cut at the right edge";
  EXPECT_EQ(LayOutPages(printed, {})[0].boxes.size(), 2u) << "endless paper shows it all";
  EXPECT_NEAR(LayOutPages(printed, {})[0].boxes[1].x1 - LayOutPages(printed, {})[0].boxes[1].x0, 2, 1e-9);
}

TEST(PageLayoutTest, TrailingFormFeedTakesNoSheet) {
  EXPECT_EQ(LayOut("A\f", Paper{&kLetterPaper}).size(), 1u);
  EXPECT_EQ(LayOut("A\fB", Paper{&kLetterPaper}).size(), 2u);
  EXPECT_EQ(LayOut("\f", Paper{&kLetterPaper}).size(), 1u) << "an empty page is still a page";
}

}  // namespace
}  // namespace lumvar::preview
