#include "printer/sheet_breaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "barcode/bar_string.h"
#include "printer/print_out.h"

namespace lumvar {
namespace {

const SheetArea kSheet = ShortestSheet(kPclPage);

std::string LabelBytes(const std::string& text) {
  const BarCode code = BuildBarString(text);
  return *PrintedBytes(kHpLaserJetProfile, code.barString, code.codeText, 1);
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
  const std::string label = *PrintedBytes(kHpLaserJetProfile, code.barString, code.codeText, 1, true);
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

namespace lumvar {
namespace {

// A job as a LaserJet gets it: what came before the lists, then each list
// as lumvar sends it: each label with what goes before it.
struct Job {
  std::string before;
  std::vector<std::vector<std::string>> lists;
};

std::vector<std::string> Numbered(const std::string& prefix, int from, int to, int digits) {
  std::vector<std::string> texts;
  for (int i = from; i <= to; ++i) {
    std::string number = std::to_string(i);
    texts.push_back(prefix + std::string(digits - std::min<int>(digits, static_cast<int>(number.size())), '0') +
                    number);
  }
  return texts;
}

// The job's byte pieces: a label, or what goes between labels.
struct Piece {
  std::string bytes;
  bool label = false;
};

std::vector<Piece> PiecesOf(const Job& job) {
  std::vector<Piece> pieces;
  if (!job.before.empty()) pieces.push_back({job.before});
  for (const std::vector<std::string>& list : job.lists) {
    SheetPlan plan = StartSheetPlan(kPclPage);
    for (const std::string& text : list) {
      const std::string bytes = LabelBytes(text);
      if (const std::string_view lead = PlaceLabel(plan, kHpLaserJetProfile, bytes); !lead.empty())
        pieces.push_back({std::string(lead)});
      pieces.push_back({bytes, true});
    }
  }
  return pieces;
}

// How many of the lists' labels each sheet holds on this paper, from the
// job's first sheet, as the printer's own line feeds, form feeds and resets
// end its sheets; every label must be whole on its sheet.
std::vector<int> LabelsOnEachSheet(const std::vector<Piece>& pieces, const PaperFormat& paper) {
  const SheetArea sheet{&kPclPage, TextLength(kPclPage, paper)};
  SheetPosition at = StartOfJob(sheet);
  int sheetIndex = 0;
  std::vector<int> labels;
  for (const Piece& piece : pieces) {
    if (piece.bytes == kPclReset) {
      if (at.holdsPrint) ++sheetIndex;
      at = StartOfJob(sheet);
      continue;
    }
    const SheetTravel travel = FollowOnSheet(sheet, kHpLaserJetProfile, at, piece.bytes);
    EXPECT_TRUE(travel.staysOnOneSheet) << "a label cut across two sheets on " << paper.name;
    if (piece.label) {
      const auto onSheet = static_cast<std::size_t>(sheetIndex + travel.sheetsEndedBeforeInk);
      if (labels.size() <= onSheet) labels.resize(onSheet + 1);
      ++labels[onSheet];
    }
    sheetIndex += travel.sheetsEnded;
    at = travel.end;
  }
  return labels;
}

// The sheets as a PCL 5 interpreter (GhostPCL) prints these jobs, on letter
// and on A4: a label is never cut, and no sheet is ejected empty. A label of
// more than 8 characters has its bar rows broken over more printer lines,
// which moves every later label.
TEST(SheetBreaksTest, NoLabelIsCutOnLetterOrA4WhateverCameBefore) {
  const std::vector<std::string> s001to026 = Numbered("S", 1, 26, 3);
  std::vector<std::string> longFirst = {"XXXXXXXXX"};
  longFirst.insert(longFirst.end(), s001to026.begin(), s001to026.end());
  std::vector<std::string> widerFirst = {"ABCDEFGHIJKLMNOPQRSTU"};
  const std::vector<std::string> s1to25 = Numbered("S", 1, 25, 1);
  widerFirst.insert(widerFirst.end(), s1to25.begin(), s1to25.end());
  const struct {
    const char* name;
    Job job;
    std::vector<int> letter, a4;
  } cases[] = {
      // On letter a line feed of the 13th label's reset line ends the sheet
      // before its ink; on A4 the sheet goes on, and the 26th label would be
      // cut.
      {"a long label first", {"", {longFirst}}, {12, 12, 3}, {12, 12, 3}},
      // Letter ends its sheet by itself after the 12th label's ink; A4's goes
      // on: a reset ends A4's and leaves letter's empty sheet in place.
      {"a wide label first", {"", {widerFirst}}, {12, 12, 2}, {12, 12, 2}},
      // The second list would begin where the first left the sheet.
      {"two lists in one job", {"", {s001to026, s001to026}}, {12, 12, 2, 12, 12, 2}, {12, 12, 2, 12, 12, 2}},
      {"a single label before the list", {LabelBytes("HELLO"), {s001to026}}, {0, 12, 12, 2}, {0, 12, 12, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Piece> pieces = PiecesOf(c.job);
    EXPECT_EQ(LabelsOnEachSheet(pieces, kLetterPaper), c.letter);
    EXPECT_EQ(LabelsOnEachSheet(pieces, kA4Paper), c.a4);
  }
}

// What goes before a label: a form feed when every format's sheet holds
// print, a reset when one of them already ended its sheet by itself, and a
// reset before the first.
TEST(SheetBreaksTest, ALabelIsLedByAFormFeedOrAReset) {
  std::vector<std::string> widerFirst = {"ABCDEFGHIJKLMNOPQRSTU"};
  const std::vector<std::string> rest = Numbered("S", 1, 25, 1);
  widerFirst.insert(widerFirst.end(), rest.begin(), rest.end());
  SheetPlan plan = StartSheetPlan(kPclPage);
  std::vector<std::pair<std::size_t, std::string>> leads;
  for (std::size_t i = 0; i < widerFirst.size(); ++i)
    if (const std::string_view lead = PlaceLabel(plan, kHpLaserJetProfile, LabelBytes(widerFirst[i])); !lead.empty())
      leads.emplace_back(i, lead);
  const std::vector<std::pair<std::size_t, std::string>> expected = {
      {0, std::string(kPclReset)}, {12, std::string(kPclReset)}, {24, "\f"}};
  EXPECT_EQ(leads, expected);
}

}  // namespace
}  // namespace lumvar
