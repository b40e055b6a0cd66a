#include "printer/sheet_breaks.h"

#include <gtest/gtest.h>

#include "barcode/bar_string.h"
#include "printer/print_out.h"

namespace lumvar {
namespace {

const SheetArea kSheet = ShortestSheet(kPclPage);

std::string LabelBytes(const std::string& text) {
  const BarCode code = BuildBarString(text);
  return PrintedBytes(kHpLaserJetProfile, code.barString, code.codeText, 1);
}

SheetTravel Follow(SheetPosition from, const std::string& bytes) {
  return FollowOnSheet(kSheet, kHpLaserJetProfile, from, bytes);
}

// The printer's page on letter, the shorter of letter and A4: 60 lines at
// 6 lines per inch, the first baseline 3/4 of a line below the top margin of
// 1/2 inch; the 60th line feed starts a new sheet.
TEST(SheetBreaksTest, SixtyLinesToTheSheet) {
  EXPECT_DOUBLE_EQ(kSheet.textLength, 10);
  const SheetPosition start = StartOfJob(kSheet);
  EXPECT_DOUBLE_EQ(start.baseline, 0.5 + 0.75 / 6);
  EXPECT_DOUBLE_EQ(start.lineSpacing, 1.0 / 6);
  const SheetTravel fiftyNine = Follow(start, std::string(59, '\n') + "X");
  EXPECT_TRUE(fiftyNine.staysOnOneSheet);
  EXPECT_NEAR(fiftyNine.end.baseline, start.baseline + 59.0 / 6, 1e-9);
  const SheetTravel sixty = Follow(start, "X" + std::string(60, '\n') + "X");
  EXPECT_FALSE(sixty.staysOnOneSheet);
  EXPECT_DOUBLE_EQ(sixty.end.baseline, start.baseline);
  // Line feeds before the first ink or after the last one split nothing.
  EXPECT_TRUE(Follow(start, std::string(60, '\n') + "X").staysOnOneSheet);
  EXPECT_TRUE(Follow(start, "X" + std::string(60, '\n')).staysOnOneSheet);
}

// The line spacing follows the profile's sequences: a line at 8 lines per
// inch is 1/8 inch, and a fresh sheet's first baseline is 3/4 of it down.
TEST(SheetBreaksTest, LineSpacingAndFormFeed) {
  const SheetPosition start = StartOfJob(kSheet);
  const std::string eight(kHpLaserJetProfile.eightLpi);
  const SheetTravel travel = Follow(start, eight + "\n\n");
  EXPECT_DOUBLE_EQ(travel.end.lineSpacing, 1.0 / 8);
  EXPECT_NEAR(travel.end.baseline, start.baseline + 2.0 / 8, 1e-9);
  const SheetTravel fed = Follow(travel.end, "X\fX");
  EXPECT_FALSE(fed.staysOnOneSheet);
  EXPECT_DOUBLE_EQ(fed.end.baseline, 0.5 + 0.75 / 8);
  // The sequences' own printable bytes put no ink on the paper.
  EXPECT_TRUE(Follow(start, "\f" + eight).staysOnOneSheet);
}

// A label is five line feeds, one of them at 8 lines per inch: 4 5/8 lines
// at 6 lines per inch. Twelve fit on a sheet whole, the thirteenth would
// straddle its end.
TEST(SheetBreaksTest, LabelsOnASheet) {
  const std::string label = LabelBytes("A");
  SheetPosition at = StartOfJob(kSheet);
  const SheetTravel one = Follow(at, label);
  EXPECT_NEAR(one.end.baseline - at.baseline, 4.0 / 6 + 1.0 / 8, 1e-9);
  EXPECT_DOUBLE_EQ(one.end.lineSpacing, 1.0 / 6);
  int whole = 0;
  for (;; ++whole) {
    const SheetTravel travel = Follow(at, label);
    if (!travel.staysOnOneSheet) break;
    at = travel.end;
  }
  EXPECT_EQ(whole, 12);
}

// A tall label moves down by its rows' spacing, not by 6 lpi: its rows
// follow the row spacing that its own bytes set. Eleven of them fit on a
// sheet where twelve plain ones do.
TEST(SheetBreaksTest, TallLabelsOnASheet) {
  const BarCode code = BuildBarString("A");
  const std::string label = PrintedBytes(kHpLaserJetProfile, code.barString, code.codeText, 1, true);
  SheetPosition at = StartOfJob(kSheet);
  const SheetTravel one = Follow(at, label);
  const int rows = TallRowCount(kHpLaserJetTall, code.barString);
  ASSERT_EQ(rows, 4);
  EXPECT_NEAR(one.end.baseline - at.baseline, 4.0 / 6 + (rows - 1) * kHpLaserJetTall.rowAdvance, 1e-9);
  EXPECT_DOUBLE_EQ(one.end.lineSpacing, 1.0 / 6);
  int whole = 0;
  for (;; ++whole) {
    const SheetTravel travel = Follow(at, label);
    if (!travel.staysOnOneSheet) break;
    at = travel.end;
  }
  EXPECT_EQ(whole, 11);
}

}  // namespace
}  // namespace lumvar
