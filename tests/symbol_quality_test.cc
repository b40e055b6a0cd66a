#include "preview/scan/symbol_quality.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "barcode/bar_string.h"
#include "preview/layout/page_layout.h"
#include "preview/scan/page_ink.h"
#include "printer/epson.h"
#include "tests/whole_stream.h"

namespace lumvar::preview {
namespace {

constexpr double kEpsonModule = 7.0 / 240, kHpModule = 1.0 / 60;
constexpr double kTop = 0.5;

struct Row {
  double top = 0, bottom = 0;
};

// The boxes that print the bar string's modules on each row, its first
// module at left.
std::vector<Box> BarsOf(const std::string& barString, double module, double left, const std::vector<Row>& rows) {
  std::vector<bool> modules;
  for (const char c : barString) {
    const auto glyph = static_cast<unsigned char>(c);
    modules.push_back(glyph == kFullBlock || glyph == kLeftHalf);
    modules.push_back(glyph == kFullBlock || glyph == kRightHalf);
  }
  std::vector<Box> boxes;
  for (const Row& row : rows) {
    for (std::size_t m = 0; m < modules.size(); ++m) {
      if (!modules[m] || (m > 0 && modules[m - 1])) continue;
      std::size_t end = m;
      while (end < modules.size() && modules[end]) ++end;
      boxes.push_back(
          {left + module * static_cast<double>(m), row.top, left + module * static_cast<double>(end), row.bottom, 0});
    }
  }
  return boxes;
}

// Bars given as widths in modules: bar, space, bar, ...
std::vector<Box> BarsOfWidths(const std::vector<double>& widths, double module, double left, Row row) {
  std::vector<Box> boxes;
  double x = left;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i % 2 == 0) boxes.push_back({x, row.top, x + widths[i] * module, row.bottom, 0});
    x += widths[i] * module;
  }
  return boxes;
}

std::vector<const Box*> Pointers(const std::vector<Box>& boxes) {
  std::vector<const Box*> pointers;
  pointers.reserve(boxes.size());
  for (const Box& box : boxes) pointers.push_back(&box);
  return pointers;
}

const std::string kA = BuildBarString("A").barString, kHello = BuildBarString("HELLO").barString;

// Two rows 1/8 in apart that touch are one block; a LaserJet's rows of
// 0.055 in with 0.070 in between stay two. N and the length come out of the
// bars whatever their rows.
TEST(SymbolQualityTest, MeasuresModuleRatioRowsAndLength) {
  struct Case {
    std::string name;
    std::vector<Box> bars;
    double narrow, ratio, length;
    std::vector<Row> blocks;
  };
  const std::vector<Case> cases = {
      {"Epson A",
       BarsOf(kA, kEpsonModule, 0.3, {{kTop, kTop + 0.125}, {kTop + 0.125, kTop + 0.25}}),
       kEpsonModule,
       2,
       1.108333,
       {{kTop, kTop + 0.25}}},
      {"Epson HELLO",
       BarsOf(kHello, kEpsonModule, 0.3, {{kTop, kTop + 0.25}}),
       kEpsonModule,
       2,
       2.625,
       {{kTop, kTop + 0.25}}},
      {"LaserJet A",
       BarsOf(kA, kHpModule, 0.3, {{kTop, kTop + 0.055}, {kTop + 0.125, kTop + 0.18}}),
       kHpModule,
       2,
       38.0 / 60,
       {{kTop, kTop + 0.055}, {kTop + 0.125, kTop + 0.18}}},
      // "*" then "A" at N = 3, with a gap of 5 modules between them: the
      // gap is no element of a character, so N stays 3.
      {"N 3 and a wide gap",
       BarsOfWidths({1, 3, 1, 1, 3, 1, 3, 1, 1, 5, 3, 1, 1, 1, 1, 3, 1, 1, 3}, 0.01, 0.3, {kTop, kTop + 0.3}),
       0.01,
       3,
       0.35,
       {{kTop, kTop + 0.3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SymbolMeasure> symbol = MeasureSymbol(Pointers(c.bars));
    ASSERT_TRUE(symbol.has_value());
    EXPECT_NEAR(symbol->narrow, c.narrow, 1e-9);
    EXPECT_NEAR(symbol->ratio, c.ratio, 1e-9);
    EXPECT_NEAR(symbol->right - symbol->left, c.length, 1e-6);
    EXPECT_NEAR(symbol->left, 0.3, 1e-9);
    ASSERT_EQ(symbol->blocks.size(), c.blocks.size());
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_NEAR(symbol->blocks[i].top, c.blocks[i].top, 1e-9);
      EXPECT_NEAR(symbol->blocks[i].bottom, c.blocks[i].bottom, 1e-9);
    }
  }
  EXPECT_FALSE(MeasureSymbol({}).has_value());
}

// A row that the printer's line width broke holds part of the symbol on
// each line: the scan line that meets the most bars is the symbol, and only
// the height where lines meet all of them counts.
TEST(SymbolQualityTest, SplitRowsCountOnlyWhereTheWholeSymbolIs) {
  std::vector<Box> bars = BarsOf(kHello, kEpsonModule, 0.3, {{kTop, kTop + 0.125}});
  const std::vector<Box> head = BarsOf(kHello.substr(0, 40), kEpsonModule, 0.3, {{kTop + 0.125, kTop + 0.25}});
  const std::vector<Box> tail = BarsOf(kHello.substr(40), kEpsonModule, 0.3, {{kTop + 0.25, kTop + 0.375}});
  bars.insert(bars.end(), head.begin(), head.end());
  bars.insert(bars.end(), tail.begin(), tail.end());
  const std::optional<SymbolMeasure> symbol = MeasureSymbol(Pointers(bars));
  ASSERT_TRUE(symbol.has_value());
  EXPECT_NEAR(symbol->right - symbol->left, 2.625, 1e-9);
  ASSERT_EQ(symbol->blocks.size(), 1u);
  EXPECT_NEAR(symbol->blocks[0].bottom - symbol->blocks[0].top, 0.125, 1e-9);
}

// The white beside the symbol ends at the next ink on its rows, bars or a
// glyph's em box (3/4 of it above the baseline), or else at the paper's
// edge; ink that only touches its rows is not on them.
TEST(SymbolQualityTest, QuietZonesEndAtInkOnTheSameRowsOrThePaper) {
  const std::vector<Box> bars = BarsOf(kA, kEpsonModule, 0.3, {{kTop, kTop + 0.25}});
  const double right = 0.3 + 38 * kEpsonModule;
  struct Case {
    std::string name;
    std::vector<Box> otherBars;
    std::vector<TextRun> texts;
    double left, right;
  };
  const std::vector<Case> cases = {
      {"nothing beside it", {}, {}, 0.3, 8.5 - right},
      {"a bar on its rows to the left", {{0.1, kTop + 0.2, 0.15, kTop + 0.4, 0}}, {}, 0.15, 8.5 - right},
      {"text on its rows to the right", {}, {{right + 0.1, kTop + 0.125, 0.1, "ABCD", 0, kTop + 0.2, 0.1}}, 0.3, 0.1},
      {"ink above and below its rows",
       {{0.1, 0, 0.2, kTop, 0}, {0.1, kTop + 0.25, 0.2, 1, 0}},
       {{right + 0.01, kTop + 0.25, 0.1, "B", 0, kTop + 0.325, 0.1}},
       0.3,
       8.5 - right},
      {"ink over the bars themselves",
       {{0.5, kTop, 0.6, kTop + 0.1, 0}},
       {{0.2, kTop, 0.1, "OVERPRINT", 0, kTop + 0.075, 0.1}},
       0.3,
       8.5 - right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<SymbolMeasure> symbol = MeasureSymbol(Pointers(bars));
    ASSERT_TRUE(symbol.has_value());
    PageDrawing page{8.5, 11, bars, c.texts};
    page.boxes.insert(page.boxes.end(), c.otherBars.begin(), c.otherBars.end());
    MeasureQuietZones(*symbol, InkPage(page).ink, 8.5);
    EXPECT_NEAR(symbol->leftQuietZone, c.left, 1e-9);
    EXPECT_NEAR(symbol->rightQuietZone, c.right, 1e-9);
  }
}

// An Epson prints a line's text from the top of its cells down, the top of
// its em box: text on the line right below the bars does not reach up
// beside them, while text on a bar row does.
TEST(SymbolQualityTest, EpsonTextEndsTheQuietZoneOnlyOnTheBarRows) {
  const BarCode code = BuildBarString("A");
  const std::string firstRow =
      std::string(kIbmEpsonProfile.condensed) + " " + std::string(kIbmEpsonProfile.eightLpi) + code.barString + "\r\n";
  const std::string secondRow = " " + code.barString;
  const std::string text = std::string(kIbmEpsonProfile.reset) + "*A*\r\n";
  constexpr double kCondensedColumn = 7.0 / 120;
  const struct {
    std::string name;
    std::string stream;
    std::optional<double> right;  // none: the white reaches the paper's edge
  } cases[] = {
      {"text on the next line, 1/8 in below the second row",
       firstRow + secondRow + "\r\n" + std::string(60, ' ') + text, std::nullopt},
      {"text beside the second row", firstRow + secondRow + std::string(10, ' ') + text, 10 * kCondensedColumn},
  };
  const Paper forms{&kEpsonForms};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<PrintedStream> printed = InterpretStream(c.stream, PrinterFamily::kEpson, Paper{});
    ASSERT_TRUE(std::holds_alternative<PrintedStream>(printed));
    const InkedPage page = InkPage(LayOutPage(std::get<PrintedStream>(printed).pages.at(0), forms));
    std::optional<SymbolMeasure> symbol = MeasureSymbol(Pointers(page.drawing.boxes));
    ASSERT_TRUE(symbol.has_value());
    MeasureQuietZones(*symbol, page.ink, kEpsonForms.width);
    EXPECT_NEAR(symbol->rightQuietZone, c.right.value_or(kEpsonForms.width - symbol->right), 1e-9);
  }
}

SymbolMeasure Symbol(double narrow, double ratio, double length, std::vector<BarBlock> blocks, double left,
                     double right) {
  return {0.3, 0.3 + length, narrow, ratio, std::move(blocks), left, right};
}

// One note for each recommendation not met; a figure at its limit meets it.
TEST(SymbolQualityTest, EachUnmetRecommendationIsOneNote) {
  struct Case {
    std::string name;
    SymbolMeasure symbol;
    std::vector<std::string> notes;
  };
  const std::vector<BarBlock> quarter = {{kTop, kTop + 0.25}};
  const std::vector<Case> cases = {
      {"Epson A", Symbol(kEpsonModule, 2, 1.108, quarter, 0.308, 7), {}},
      {"Epson HELLO",
       Symbol(kEpsonModule, 2, 2.625, quarter, 0.308, 5),
       {"the bars are 0.250 in tall, below the 0.394 in recommended (15 % of the symbol's length of 2.625 in)"}},
      {"LaserJet A",
       Symbol(kHpModule, 2, 38.0 / 60, {{kTop, kTop + 0.055}, {kTop + 0.125, kTop + 0.18}}, 0.283, 7),
       {"N is 2.00, below the 2.2 recommended when X is below 0.020 in",
        "the tallest row of bars is 0.055 in tall, below the 0.250 in recommended"}},
      {"every figure at its limit", Symbol(0.0075, 2.2, 1, quarter, 0.075, 0.075), {}},
      {"X and N too small",
       Symbol(0.005, 1.9, 1, quarter, 1, 1),
       {"X is 0.0050 in, below the 0.0075 in recommended", "N is 1.90, outside the 2.0 to 3.0 recommended"}},
      {"N too large", Symbol(0.03, 3.2, 1, quarter, 1, 1), {"N is 3.20, outside the 2.0 to 3.0 recommended"}},
      {"N below 2.2 only matters for a small X", Symbol(0.02, 2, 1, quarter, 1, 1), {}},
      {"quiet zones",
       Symbol(kEpsonModule, 2, 1.108, quarter, 0.25, 0.1),
       {"the left quiet zone is 0.250 in, below the 0.292 in (10 X) recommended",
        "the right quiet zone is 0.100 in, below the 0.292 in (10 X) recommended"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnmetRecommendations(c.symbol), c.notes);
  }
}

TEST(SymbolQualityTest, DescriptionGivesEveryFigure) {
  EXPECT_EQ(DescribeSymbol(Symbol(kEpsonModule, 2, 1.108333, {{kTop, kTop + 0.25}}, 0.308333, 7.083)),
            "X 0.0292 in, N 2.00, bars 0.250 in tall in one block, quiet zones 0.308 in left and 7.083 in right, "
            "length 1.108 in");
  EXPECT_EQ(DescribeSymbol(
                Symbol(kHpModule, 2, 38.0 / 60, {{kTop, kTop + 0.055}, {kTop + 0.125, kTop + 0.18}}, 0.283, 7.583)),
            "X 0.0167 in, N 2.00, bars in 2 rows of 0.055 in with a gap of 0.070 in between them, quiet zones 0.283 "
            "in left and 7.583 in right, length 0.633 in");
  EXPECT_EQ(DescribeSymbol(Symbol(0.01, 2.5, 1, {{0, 0.1}, {0.2, 0.25}, {0.3, 0.4}}, 1, 1)),
            "X 0.0100 in, N 2.50, bars in 3 rows of 0.100, 0.050 and 0.100 in with gaps of 0.100 and 0.050 in "
            "between them, quiet zones 1.000 in left and 1.000 in right, length 1.000 in");
}

}  // namespace
}  // namespace lumvar::preview
