#include "preview/stream_interpreter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumvar::preview {
namespace {

constexpr Paper kEndless{};

PrintedStream Interpret(std::string_view stream, PrinterFamily family, const Paper& paper = kEndless) {
  std::variant<PrintedStream, StreamError> result = InterpretStream(stream, family, paper);
  if (const StreamError* error = std::get_if<StreamError>(&result)) ADD_FAILURE() << error->message;
  return std::holds_alternative<PrintedStream>(result) ? std::get<PrintedStream>(result) : PrintedStream{};
}

std::string ErrorOf(std::string_view stream) {
  std::variant<PrintedStream, StreamError> result = InterpretStream(stream, PrinterFamily::kEpson, kEndless);
  return std::holds_alternative<StreamError>(result) ? std::get<StreamError>(result).message : "";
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
  // raster row whose data is skipped, then the reset.
  const PrintedStream printed = Interpret(
      "\x1b(10U\x1b(s30HA\x1b&l8d2E\nB\x1b*b3WXYZ\nC\x1b"
      "E\nD",
      PrinterFamily::kHp);
  const std::vector<PrintedCell>& cells = printed.pages[0].cells;
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_NEAR(cells[0].width, 1.0 / 30, 1e-9);
  EXPECT_NEAR(cells[1].y, 0.5 + 1.0 / 8, 1e-9);
  EXPECT_EQ(cells[2].character, 'C');
  EXPECT_NEAR(cells[2].y, 0.5 + 2.0 / 8, 1e-9) << "the data XYZ is no text";
  EXPECT_NEAR(cells[3].y, 0.5 + 2.0 / 8 + 1.0 / 6, 1e-9) << "ESC E: 6 lpi";
  EXPECT_NEAR(cells[3].width, 0.1, 1e-9);
  EXPECT_EQ(printed.warnings, (std::vector<std::string>{"skipped PCL command ESC &l2E at offset 12",
                                                        "skipped PCL command ESC *b3W at offset 21"}));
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

// A sheet ends half an inch above its bottom edge.
TEST(StreamInterpreterTest, SheetsBeginAgainAtTheTop) {
  // At 6 lpi the 60th line would end below 11 - 1/2 in: 0.5 + 60/6 + 1/8.
  const std::string stream = "A" + std::string(60, '\n') + "B";
  const PrintedStream printed = Interpret(stream, PrinterFamily::kEpson, Paper{8.5, 11});
  ASSERT_EQ(printed.pages.size(), 2u);
  EXPECT_NEAR(printed.pages[1].cells[0].y, 0.5, 1e-9);
  EXPECT_EQ(Interpret(stream, PrinterFamily::kEpson).pages.size(), 1u) << "endless paper";
}

}  // namespace
}  // namespace lumvar::preview
