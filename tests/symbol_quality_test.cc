#include "preview/symbol_quality.h"

#include <gtest/gtest.h>

#include "barcode/bar_string.h"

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

}  // namespace
}  // namespace lumvar::preview
