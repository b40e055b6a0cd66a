#include "preview/model/stream_interpreter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/memory_printer.h"
#include "tests/whole_stream.h"

namespace lumvar::preview {
namespace {

constexpr Paper kEndless{};

PrintedStream Interpret(std::string_view stream, PrinterFamily family, const Paper& paper = kEndless) {
  Result<PrintedStream> result = InterpretStream(stream, family, paper);
  if (const Failure* error = std::get_if<Failure>(&result)) ADD_FAILURE() << error->message;
  return std::holds_alternative<PrintedStream>(result) ? std::get<PrintedStream>(result) : PrintedStream{};
}

std::string ErrorOf(std::string_view stream) {
  Result<PrintedStream> result = InterpretStream(stream, PrinterFamily::kEpson, kEndless);
  return std::holds_alternative<Failure>(result) ? std::get<Failure>(result).message : "";
}

TEST(StreamInterpreterTest, PrinterFamilyIsToldByPclEscapes) {
  // clang-format off
  const std::pair<std::string_view, PrinterFamily> cases[] = {
      {"", PrinterFamily::kEpson}, {"\x12\x1b\x0f AB\x1b" "0", PrinterFamily::kEpson},
      {"\x1b(10U", PrinterFamily::kHp}, {"\x1b)s", PrinterFamily::kHp}, {"\x1b&l8D", PrinterFamily::kHp},
      {"\x1b*b0W", PrinterFamily::kHp}, {"\x1b" "E", PrinterFamily::kHp}, {"AB\x1b", PrinterFamily::kEpson},
  };
  // clang-format on
  for (const auto& [stream, family] : cases) EXPECT_EQ(DetectPrinterFamily(stream), family) << stream;
}

// Cells at the pitch and the spacing that the commands set.
TEST(StreamInterpreterTest, EpsonPitchAndSpacing) {
  const PrintedStream printed = Interpret(
      "A\x0f"
      "B\x12"
      "C\r\n\x1b\x0f"
      "D\x1b"
      "0\n\x1b"
      "2E\n\x1b@F",
      PrinterFamily::kEpson);
  ASSERT_EQ(printed.pages.size(), 1u);
  const std::vector<PrintedCell>& cells = printed.pages[0].cells;
  ASSERT_EQ(cells.size(), 6u);
  const double condensed = 7.0 / 120;
  const struct {
    double x, y, width;
  } expected[] = {
      {0.25, 0.5, 0.1},                                        // A at 10 cpi
      {0.35, 0.5, condensed},                                  // SI: condensed
      {0.35 + condensed, 0.5, 0.1},                            // DC2: 10 cpi again
      {0.25, 0.5 + 1.0 / 6, condensed},                        // ESC SI
      {0.25 + condensed, 0.5 + 1.0 / 6 + 1.0 / 8, condensed},  // ESC 0: 1/8 in
      {0.25 + 2 * condensed, 0.5 + 2.0 / 6 + 1.0 / 8, 0.1},    // ESC 2, ESC @
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(cells[i].x, expected[i].x, 1e-9);
    EXPECT_NEAR(cells[i].y, expected[i].y, 1e-9);
    EXPECT_NEAR(cells[i].width, expected[i].width, 1e-9);
  }
}

TEST(StreamInterpreterTest, CarriageReturnBackspaceAndFormFeed) {
  const PrintedStream printed = Interpret("AB\b\b\bC\rD \x7f\x01\fE", PrinterFamily::kEpson);
  ASSERT_EQ(printed.pages.size(), 2u);
  const std::vector<PrintedCell>& first = printed.pages[0].cells;
  ASSERT_EQ(first.size(), 5u);  // the blank draws nothing; SOH is ignored
  EXPECT_NEAR(first[2].x, 0.25, 1e-9) << "BS stops at column 0";
  EXPECT_NEAR(first[3].x, 0.25, 1e-9) << "CR";
  EXPECT_EQ(first[4].character, 0x7f);
  EXPECT_NEAR(first[4].x, 0.45, 1e-9);
  ASSERT_EQ(printed.pages[1].cells.size(), 1u);
  EXPECT_NEAR(printed.pages[1].cells[0].y, 0.5, 1e-9) << "FF: the top of a new page";
}

TEST(StreamInterpreterTest, EpsonStopsAtAnUnknownCommand) {
  EXPECT_EQ(ErrorOf("AB\x1bxC"), "unsupported Epson command ESC \"x\" (120) at offset 2");
  EXPECT_EQ(ErrorOf("\x1b\x01"), "unsupported Epson command ESC 1 at offset 0");
  EXPECT_EQ(ErrorOf("\r\n\x1b"), "the stream ends inside an Epson command: ESC at offset 2");
  EXPECT_EQ(ErrorOf("\x1b@\x1b\x0f\x1b"
                    "0\x1b"
                    "2"),
            "");
}

TEST(StreamInterpreterTest, PclCommandsByTheirGrammar) {
  // Pitch 30, 8 lpi as a combined command with a skipped one beside it, a
  // raster row whose data is skipped.
  const PrintedStream printed = Interpret("\x1b(10U\x1b(s30HA\x1b&l8d2E\nB\x1b*b3WXYZ\nC", PrinterFamily::kHp);
  const std::vector<PrintedCell>& cells = printed.pages[0].cells;
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_NEAR(cells[0].width, 1.0 / 30, 1e-9);
  EXPECT_NEAR(cells[1].baseline - cells[0].baseline, 1.0 / 8, 1e-9);
  EXPECT_EQ(cells[2].character, 'C');
  EXPECT_NEAR(cells[2].baseline - cells[0].baseline, 2.0 / 8, 1e-9) << "the data XYZ is no text";
  EXPECT_EQ(printed.warnings, (std::vector<std::string>{"skipped PCL command ESC &l2E at offset 12",
                                                        "skipped PCL command ESC *b3W at offset 21"}));
}

// Where a LaserJet prints: the line is the baseline, the first one 3/4 of
// the line spacing below the top margin of 1/2 in; a glyph's em is 120/pitch
// points, and a block fills it from 3/4 em above the baseline to 1/4 below;
// the text area holds the default text length, and a line feed past it
// begins the next page.
TEST(StreamInterpreterTest, LaserJetPage) {
  const std::string lines59(59, '\n'), lines60(60, '\n');
  struct Case {
    std::string name;
    const PaperFormat* sheet;  // null: endless
    std::string stream;        // its last cell is measured
    std::size_t page;
    double x, width, baseline, top, bottom;
  };
  const double first = 0.5 + 0.75 / 6, pica = 1.0 / 6, em30 = 4.0 / 72;
  const Case cases[] = {
      {"first line at 10 cpi", nullptr, "A", 0, 0.25, 0.1, first, first - 0.75 * pica, first + 0.25 * pica},
      {"a block at 30 cpi", nullptr, "\x1b(s30H\xdb", 0, 0.25, 1.0 / 30, first, first - 0.75 * em30,
       first + 0.25 * em30},
      {"a half block at 30 cpi", nullptr, "\x1b(s30H\xdb\xdd", 0, 0.25 + 1.0 / 30, 1.0 / 30, first, first - 0.75 * em30,
       first + 0.25 * em30},
      {"ESC &l8D: 1/8 in to the next line", nullptr, "\x1b&l8D\nA", 0, 0.25, 0.1, first + 0.125, first,
       first + 0.125 + 0.25 * pica},
      {"ESC &l12C: 12/48 in", nullptr, "\x1b&l12C\nA", 0, 0.25, 0.1, first + 0.25, first + 0.125,
       first + 0.25 + 0.25 * pica},
      {"ESC &l0C: no motion", nullptr, "\x1b&l0C\n\nA", 0, 0.25, 0.1, first, first - 0.125, first + 0.25 * pica},
      {"ESC &l5D: no LaserJet spacing, ignored", nullptr, "\x1b&l5D\nA", 0, 0.25, 0.1, first + pica,
       first + pica - 0.125, first + 1.25 * pica},
      {"ESC (s0.1H: no font is that large, ignored", nullptr, "\x1b(s0.1HA", 0, 0.25, 0.1, first, first - 0.125,
       first + 0.25 * pica},
      {"ESC (s481H: nor that small", nullptr, "\x1b(s481HA", 0, 0.25, 0.1, first, first - 0.125, first + 0.25 * pica},
      {"A4's logical page", &kA4Paper, "A", 0, 71.0 / 300, 0.1, first, first - 0.125, first + 0.25 * pica},
      {"letter's line 60", &kLetterPaper, "A" + lines59 + "B", 0, 0.35, 0.1, first + 59 * pica,
       first + 59 * pica - 0.125, first + 59.25 * pica},
      {"letter's line 61 is the next page's first", &kLetterPaper, lines60 + "B", 1, 0.25, 0.1, first, first - 0.125,
       first + 0.25 * pica},
      {"endless paper breaks as letter does", nullptr, lines60 + "B", 1, 0.25, 0.1, first, first - 0.125,
       first + 0.25 * pica},
      {"A4's line 64", &kA4Paper, std::string(63, '\n') + "B", 0, 71.0 / 300, 0.1, first + 63 * pica,
       first + 63 * pica - 0.125, first + 63.25 * pica},
      {"A4's line 65", &kA4Paper, std::string(64, '\n') + "B", 1, 71.0 / 300, 0.1, first, first - 0.125,
       first + 0.25 * pica},
      {"at 8 lpi the text area ends where it did", &kLetterPaper, "\x1b&l8D" + std::string(79, '\n') + "B", 0, 0.25,
       0.1, 10.5, 10.375, 10.5 + 0.25 * pica},
      {"and the next page's first line is 3/4 of 1/8 in down", &kLetterPaper, "\x1b&l8D" + std::string(80, '\n') + "B",
       1, 0.25, 0.1, 0.5 + 0.75 / 8, 0.5 + 0.75 / 8 - 0.125, 0.5 + 0.75 / 8 + 0.25 * pica},
      {"FF: the next page's first line", nullptr, "A\fB", 1, 0.25, 0.1, first, first - 0.125, first + 0.25 * pica},
      {"ESC E ejects a page that holds print", nullptr,
       "A\x1b"
       "EB",
       1, 0.25, 0.1, first, first - 0.125, first + 0.25 * pica},
      {"ESC E on an empty page: back to its first line", nullptr,
       "\n\n\x1b"
       "EB",
       0, 0.25, 0.1, first, first - 0.125, first + 0.25 * pica},
      {"ESC E: 10 cpi and 6 lpi", nullptr,
       "\x1b(s30H\x1b&l8D\x1b"
       "E\nA",
       0, 0.25, 0.1, first + pica, first + pica - 0.125, first + 1.25 * pica},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PrintedStream printed = Interpret(c.stream, PrinterFamily::kHp, Paper{c.sheet});
    ASSERT_EQ(printed.pages.size(), c.page + 1);
    ASSERT_FALSE(printed.pages.back().cells.empty());
    const PrintedCell& cell = printed.pages.back().cells.back();
    EXPECT_NEAR(cell.x, c.x, 1e-9);
    EXPECT_NEAR(cell.width, c.width, 1e-9);
    EXPECT_NEAR(cell.baseline, c.baseline, 1e-9);
    EXPECT_NEAR(cell.y, c.top, 1e-9);
    EXPECT_NEAR(cell.y + cell.height, c.bottom, 1e-9);
    EXPECT_NEAR(cell.em, cell.height, 1e-9) << "a block is one em tall";
  }
}

TEST(StreamInterpreterTest, BrokenPclIsSkippedWithAWarning) {
  const PrintedStream printed = Interpret(
      "\x1b&\r\nl6DA\x1b\x01"
      "B\x1b(s",
      PrinterFamily::kHp);
  EXPECT_EQ(printed.warnings,
            (std::vector<std::string>{"skipped a malformed PCL escape at offset 0", "skipped a lone ESC at offset 8",
                                      "the stream ends inside a PCL escape at offset 11"}));
  ASSERT_EQ(printed.pages[0].cells.size(), 5u);  // l6DA and B
}

// An Epson sheet ends half an inch above its bottom edge.
TEST(StreamInterpreterTest, SheetsBeginAgainAtTheTop) {
  // At 6 lpi the 60th line would end below 11 - 1/2 in: 0.5 + 60/6 + 1/8.
  const std::string stream = "A" + std::string(60, '\n') + "B";
  const PrintedStream printed = Interpret(stream, PrinterFamily::kEpson, Paper{&kLetterPaper});
  ASSERT_EQ(printed.pages.size(), 2u);
  EXPECT_NEAR(printed.pages[1].cells[0].y, 0.5, 1e-9);
  EXPECT_EQ(Interpret(stream, PrinterFamily::kEpson).pages.size(), 1u) << "endless paper";
}

// A list of labels of either family with what lies between them: form
// feeds, a LaserJet reset, a pitch whose characters reach far above their
// line, line feeds that run past a page's end.
std::string MixedList(bool hp) {
  const std::string between[] = {"", "\f", "\r\n\n\n",
                                 hp ? "\x1b"
                                      "E"
                                    : "\x1b@",
                                 hp ? "\x1b(s0.5H*\x1b(s10H" : "\x0f*\x12"};
  std::string stream;
  for (int i = 0; i < 60; ++i) {
    stream += testing::ExpectedStream("ITEM-" + std::to_string(i), hp);
    stream += between[i % std::size(between)];
  }
  return stream + std::string(70, '\n') + "END";
}

// The stream a chunk at a time, chunks of a few bytes each, gives the cells
// and pages of the whole, and what each chunk says of the cells to come
// holds: they are on its page or a later one, and none begins above its
// least next top.
TEST(StreamInterpreterTest, PartsMakeTheWholeStream) {
  for (const bool hp : {false, true}) {
    const PrinterFamily family = hp ? PrinterFamily::kHp : PrinterFamily::kEpson;
    const std::string stream = MixedList(hp);
    for (const Paper paper : {kEndless, Paper{&kLetterPaper}, Paper{&kA4Paper}}) {
      SCOPED_TRACE(std::string(hp ? "HP on " : "Epson on ") +
                   (paper.Endless() ? "endless" : std::string(paper.sheet->name)));
      const PrintedStream whole = Interpret(stream, family, paper);
      ASSERT_GT(whole.pages.size(), 3u) << "the list has pages to break";
      for (const std::size_t chunkBytes : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(chunkBytes);
        StreamInterpreter run = StartInterpreting(stream, family, paper);
        run.chunkBytes = chunkBytes;
        std::vector<PrintedPage> pages;
        PrintedChunk chunk;
        double leastNextTop = -1e300;  // on the page of the last chunk
        std::size_t interpreted = 0, chunks = 0;
        do {
          ASSERT_TRUE(std::holds_alternative<Done>(InterpretChunk(run, chunk)));
          ++chunks;
          ASSERT_TRUE(chunk.page == pages.size() || chunk.page + 1 == pages.size()) << "chunks come page by page";
          if (chunk.page == pages.size()) {
            pages.emplace_back();
            leastNextTop = -1e300;
          }
          for (const PrintedCell& cell : chunk.cells) {
            EXPECT_GE(cell.y, leastNextTop - 1e-9) << "a cell above what the last chunk promised, at " << cell.offset;
            EXPECT_LT(cell.offset, chunk.interpreted);
            EXPECT_GE(cell.offset, interpreted);
          }
          leastNextTop = chunk.leastNextTop;
          interpreted = chunk.interpreted;
          pages.back().cells.insert(pages.back().cells.end(), chunk.cells.begin(), chunk.cells.end());
        } while (!chunk.streamEnds);
        EXPECT_EQ(interpreted, stream.size());
        if (chunkBytes == 1) {
          EXPECT_GT(chunks, stream.size() / 2);
        }
        ASSERT_EQ(pages.size(), whole.pages.size());
        for (std::size_t p = 0; p < pages.size(); ++p) {
          const std::vector<PrintedCell>& got = pages[p].cells;
          const std::vector<PrintedCell>& expected = whole.pages[p].cells;
          ASSERT_EQ(got.size(), expected.size()) << "page " << p;
          for (std::size_t c = 0; c < got.size(); ++c) {
            SCOPED_TRACE("page " + std::to_string(p) + ", cell " + std::to_string(c));
            EXPECT_EQ(got[c].offset, expected[c].offset);
            EXPECT_EQ(got[c].character, expected[c].character);
            EXPECT_EQ(got[c].x, expected[c].x);
            EXPECT_EQ(got[c].y, expected[c].y);
            EXPECT_EQ(got[c].width, expected[c].width);
            EXPECT_EQ(got[c].height, expected[c].height);
            EXPECT_EQ(got[c].baseline, expected[c].baseline);
            EXPECT_EQ(got[c].em, expected[c].em);
          }
        }
        EXPECT_EQ(run.warnings, whole.warnings);
      }
    }
  }
}

// A stream of commands the model skips keeps the first warnings and counts
// them all, so that what is kept does not grow with the stream.
TEST(StreamInterpreterTest, WarningsAreCountedBeyondTheFirst) {
  std::string stream;
  for (int i = 0; i < 1000; ++i) stream += "\x1b&k2G";
  const PrintedStream printed = Interpret(stream, PrinterFamily::kHp);
  EXPECT_EQ(printed.warningCount, 1000u);
  ASSERT_EQ(printed.warnings.size(), kMostKeptWarnings);
  EXPECT_EQ(printed.warnings.back(),
            "skipped PCL command ESC &k2G at offset " + std::to_string(5 * (kMostKeptWarnings - 1)));
}

}  // namespace
}  // namespace lumvar::preview
