#include "printer/line_fit.h"

#include <gtest/gtest.h>

namespace lumvar {
namespace {

// The README's table: how many characters fit at each position count.
TEST(LineFitTest, MostCharactersOnOneLine) {
  struct Row {
    float positionCount;
    std::size_t epson, hp;
  };
  // clang-format off
  const Row rows[] = {
      {0.5f, 10, 8},  // no blanks
      {1, 9, 8}, {2, 9, 8}, {3, 9, 8}, {4, 9, 8}, {5, 9, 8},
      {6, 9, 7}, {7, 9, 7}, {8, 8, 7}, {9, 8, 7},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.positionCount);
    EXPECT_EQ(MostCharactersOnOneLine(kIbmEpsonProfile, row.positionCount), row.epson);
    EXPECT_EQ(MostCharactersOnOneLine(kHpLaserJetProfile, row.positionCount), row.hp);
  }
}

// The long-text cases of the print-out: 9 characters fit with the IBM/Epson
// profile and 10 do not; 8 fit with the HP profile and 9 do not.
TEST(LineFitTest, FirstTextThatSplits) {
  EXPECT_TRUE(BarRowsStayWhole(kIbmEpsonProfile, 9, 1));
  EXPECT_FALSE(BarRowsStayWhole(kIbmEpsonProfile, 10, 1));
  EXPECT_TRUE(BarRowsStayWhole(kHpLaserJetProfile, 8, 1));
  EXPECT_FALSE(BarRowsStayWhole(kHpLaserJetProfile, 9, 1));
  EXPECT_TRUE(BarRowsStayWhole(kIbmEpsonProfile, 0, 1));
  EXPECT_FALSE(BarRowsStayWhole(kIbmEpsonProfile, 1, -3)) << "a negative count prints no bar rows";
}

// What the line width does to the two rows: the cases of the print-out's
// long texts, row by row.
TEST(LineFitTest, FitOfBarRows) {
  struct Row {
    std::size_t length;
    RowFit epson, hp;
  };
  const Row rows[] = {
      {8, RowFit::kWhole, RowFit::kWhole},        {9, RowFit::kWhole, RowFit::kApart},
      {10, RowFit::kApart, RowFit::kOneRowWhole}, {11, RowFit::kBroken, RowFit::kBroken},
      {40, RowFit::kBroken, RowFit::kBroken},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    const BarCode code = BuildBarString(std::string(row.length, '0'));
    EXPECT_EQ(FitOfBarRows(kIbmEpsonProfile, code, 1), row.epson);
    EXPECT_EQ(FitOfBarRows(kHpLaserJetProfile, code, 1), row.hp);
  }
}

// The README's table for --tall: the rows at 25 cpi on a LaserJet hold
// one character fewer from /2 on; on Epson only /0.5 differs, raised to
// the one blank that the quiet zone needs.
TEST(LineFitTest, MostCharactersOnOneLineWhenTall) {
  struct Row {
    float positionCount;
    std::size_t epson, hp;
  };
  // clang-format off
  const Row rows[] = {
      {0.5f, 9, 8},
      {1, 9, 8}, {2, 9, 7}, {3, 9, 7}, {4, 9, 7}, {5, 9, 7},
      {6, 9, 7}, {7, 9, 7}, {8, 8, 7}, {9, 8, 6},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.positionCount);
    EXPECT_EQ(MostCharactersOnOneLine(kIbmEpsonProfile, row.positionCount, true), row.epson);
    EXPECT_EQ(MostCharactersOnOneLine(kHpLaserJetProfile, row.positionCount, true), row.hp);
  }
}

// Every row of a tall label is counted: one broken row of many is no
// longer "one of two".
TEST(LineFitTest, FitOfTallRows) {
  struct Row {
    std::size_t length;
    RowFit epson, hp;
  };
  const Row rows[] = {
      {7, RowFit::kWhole, RowFit::kWhole},
      {9, RowFit::kWhole, RowFit::kApart},
      {10, RowFit::kApart, RowFit::kOneRowWhole},
      {12, RowFit::kBroken, RowFit::kBroken},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    const BarCode code = BuildBarString(std::string(row.length, '0'));
    EXPECT_EQ(FitOfBarRows(kIbmEpsonProfile, code, 1, true), row.epson);
    EXPECT_EQ(FitOfBarRows(kHpLaserJetProfile, code, 1, true), row.hp);
  }
}

}  // namespace
}  // namespace lumvar
