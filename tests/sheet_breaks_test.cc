#include "printer/sheet_breaks.h"

#include <gtest/gtest.h>

#include "barcode/bar_string.h"
#include "printer/print_out.h"

namespace lumvar {
namespace {

std::string LabelBytes(const std::string& text) {
  const BarCode code = BuildBarString(text);
  return PrintedBytes(kHpLaserJetProfile, code.barString, code.codeText, 1);
}

// The printer's page: 60 lines at 6 lines per inch, the first baseline 3/4
// of a line below the top margin of 1/2 inch; the 60th line feed starts a
// new sheet.
TEST(SheetBreaksTest, SixtyLinesToTheLetterSheet) {
  const SheetPosition start = StartOfJob(kLetterSheet);
  EXPECT_EQ(start.baseline, kUnitsPerInch / 2 + kUnitsPerInch / 8);  // 1/2 + 3/4 of 1/6 inch
  EXPECT_EQ(start.lineSpacing, kUnitsPerInch / 6);
  const SheetTravel fiftyNine = FollowOnSheet(kLetterSheet, kHpLaserJetProfile, start, std::string(59, '\n') + "X");
  EXPECT_TRUE(fiftyNine.staysOnOneSheet);
  EXPECT_EQ(fiftyNine.end.baseline, start.baseline + 59 * kUnitsPerInch / 6);
  const SheetTravel sixty = FollowOnSheet(kLetterSheet, kHpLaserJetProfile, start, "X" + std::string(60, '\n') + "X");
  EXPECT_FALSE(sixty.staysOnOneSheet);
  EXPECT_EQ(sixty.end.baseline, start.baseline);
  // Line feeds before the first ink or after the last one split nothing.
  EXPECT_TRUE(FollowOnSheet(kLetterSheet, kHpLaserJetProfile, start, std::string(60, '\n') + "X").staysOnOneSheet);
  EXPECT_TRUE(FollowOnSheet(kLetterSheet, kHpLaserJetProfile, start, "X" + std::string(60, '\n')).staysOnOneSheet);
}

// The line spacing follows the profile's sequences: a line at 8 lines per
// inch is 1/8 inch, and a fresh sheet's first baseline is 3/4 of it down.
TEST(SheetBreaksTest, LineSpacingAndFormFeed) {
  const SheetPosition start = StartOfJob(kLetterSheet);
  const std::string eight(kHpLaserJetProfile.eightLpi);
  const SheetTravel travel = FollowOnSheet(kLetterSheet, kHpLaserJetProfile, start, eight + "\n\n");
  EXPECT_EQ(travel.end.lineSpacing, kUnitsPerInch / 8);
  EXPECT_EQ(travel.end.baseline, start.baseline + 2 * kUnitsPerInch / 8);
  const SheetTravel fed = FollowOnSheet(kLetterSheet, kHpLaserJetProfile, travel.end, "X\fX");
  EXPECT_FALSE(fed.staysOnOneSheet);
  EXPECT_EQ(fed.end.baseline, kUnitsPerInch / 2 + 9);
  // The sequences' own printable bytes put no ink on the paper.
  EXPECT_TRUE(FollowOnSheet(kLetterSheet, kHpLaserJetProfile, start, "\f" + eight).staysOnOneSheet);
}

// A label is five line feeds, one of them at 8 lines per inch: 4 5/8 lines
// at 6 lines per inch. Twelve fit on a sheet whole, the thirteenth would
// straddle its end.
TEST(SheetBreaksTest, LabelsOnASheet) {
  const std::string label = LabelBytes("A");
  SheetPosition at = StartOfJob(kLetterSheet);
  const SheetTravel one = FollowOnSheet(kLetterSheet, kHpLaserJetProfile, at, label);
  EXPECT_EQ(one.end.baseline - at.baseline, 4 * kUnitsPerInch / 6 + kUnitsPerInch / 8);
  EXPECT_EQ(one.end.lineSpacing, kUnitsPerInch / 6);
  int whole = 0;
  for (;; ++whole) {
    const SheetTravel travel = FollowOnSheet(kLetterSheet, kHpLaserJetProfile, at, label);
    if (!travel.staysOnOneSheet) break;
    at = travel.end;
  }
  EXPECT_EQ(whole, 12);
}

}  // namespace
}  // namespace lumvar
