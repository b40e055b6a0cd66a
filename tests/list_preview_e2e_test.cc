// A list of LaserJet labels from the real lumvar --batch, as the real
// lumvar-preview shows it on letter and A4 sheets: every label whole on its
// sheet, every label scanning.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::CommandOutput;
using testing::HaveTool;
using testing::ReadFile;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

constexpr int kLabels = 40;

std::string ItemsOf(const TempDir& dir, int labels = kLabels) {
  std::ofstream list(dir.File("items.txt"));
  for (int i = 1; i <= labels; ++i) list << "ITEM" << i << "\n";
  return dir.File("items.txt");
}

std::size_t CountOf(const std::string& in, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = in.find(part); at != std::string::npos; at = in.find(part, at + 1)) ++count;
  return count;
}

TEST(ListPreviewEndToEndTest, EveryLaserJetLabelIsWholeOnItsSheetAndScans) {
  TempDir dir;
  const std::string items = ItemsOf(dir);
  ASSERT_EQ(RunLumvar({"--batch", items, "/HP"}, {{"LUMVAR_PRINTER", dir.File("list.prn")}}).status, 0);
  // The same labels as single runs, without the list's form feeds: on
  // letter some of them straddle a page end, which shows that the check can
  // fail.
  for (int i = 1; i <= kLabels; ++i)
    ASSERT_EQ(RunLumvar({"ITEM" + std::to_string(i), "/HP"}, {{"LUMVAR_PRINTER", dir.File("singles.prn")}}).status, 0);
  for (const std::string paper : {"letter", "a4"}) {
    SCOPED_TRACE(paper);
    const RunOutcome list = RunLumvar(testing::MakePreviewRun({"--page", paper, "--scan", dir.File("list.prn")}));
    EXPECT_EQ(list.status, 0) << list.errors;
    EXPECT_EQ(CountOf(list.output, "\" scans\n"), static_cast<std::size_t>(kLabels)) << list.output;
    EXPECT_EQ(CountOf(list.output, "its bars are on 2 pages"), 0u) << list.output;
    EXPECT_NE(list.output.find(std::to_string(kLabels) + " of " + std::to_string(kLabels) + " labels scan"),
              std::string::npos)
        << list.output;
    const RunOutcome singles = RunLumvar(testing::MakePreviewRun({"--page", paper, "--scan", dir.File("singles.prn")}));
    if (paper == "letter") {
      EXPECT_GT(CountOf(singles.output, "its bars are on 2 pages"), 0u) << singles.output;
    }
  }
  EXPECT_EQ(ReadFile(dir.File("list.prn")).size(), ReadFile(dir.File("singles.prn")).size() + 2 + 3)
      << "the reset that begins the list, and three form feeds: twelve labels to a sheet";
}

// The label texts on each page of the picture, as pdftotext reads them.
std::vector<std::vector<std::string>> TextsOnPages(const std::string& text) {
  std::vector<std::vector<std::string>> pages;
  std::istringstream pageTexts(text);
  for (std::string page; std::getline(pageTexts, page, '\f');) {
    pages.emplace_back();
    std::istringstream words(page);
    for (std::string word; words >> word;) pages.back().push_back(word);
  }
  if (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

std::vector<std::string> Starred(const std::vector<std::string>& texts) {
  std::vector<std::string> starred;
  for (const std::string& text : texts) starred.push_back("*" + text + "*");
  return starred;
}

// "S001" to "S026", as numbered labels of a list.
std::vector<std::string> Numbered(int from, int to) {
  std::vector<std::string> texts;
  for (int i = from; i <= to; ++i) texts.push_back("S" + std::string(i < 10 ? "00" : "0") + std::to_string(i));
  return texts;
}

// Lists that moved a label across a sheet's end, each printed as lumvar
// --batch sends it, as the real lumvar-preview draws them on letter and A4:
// each label's bars and text on one page, the pages holding the labels that
// a PCL 5 interpreter (GhostPCL) prints on each sheet.
TEST(ListPreviewEndToEndTest, NoLabelIsOnTwoPagesWhateverCameBeforeIt) {
  if (!HaveTool("pdftotext")) LUMVAR_SKIP("pdftotext (Debian package poppler-utils) is not installed");
  std::vector<std::string> longFirst = {"XXXXXXXXX"};
  const std::vector<std::string> all = Numbered(1, 26);
  longFirst.insert(longFirst.end(), all.begin(), all.end());
  const std::vector<std::vector<std::string>> longFirstPages = {
      Starred(std::vector<std::string>(longFirst.begin(), longFirst.begin() + 12)), Starred(Numbered(12, 23)),
      Starred(Numbered(24, 26))};
  const std::vector<std::vector<std::string>> twoListPages = {Starred(Numbered(1, 12)),  Starred(Numbered(13, 24)),
                                                              Starred(Numbered(25, 26)), Starred(Numbered(1, 12)),
                                                              Starred(Numbered(13, 24)), Starred(Numbered(25, 26))};
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> lists;  // appended to one printer file: one job
    std::vector<std::vector<std::string>> pages;  // the same on letter and A4
  } cases[] = {
      {"a long label first", {longFirst}, longFirstPages},
      {"two lists in one job", {all, all}, twoListPages},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (std::size_t i = 0; i < c.lists.size(); ++i) {
      std::ofstream items(dir.File("items.txt"), std::ios::trunc);
      for (const std::string& text : c.lists[i]) items << text << "\n";
      items.close();
      ASSERT_EQ(RunLumvar({"--batch", dir.File("items.txt"), "/HP"}, {{"LUMVAR_PRINTER", dir.File("job.prn")}}).status,
                0);
    }
    for (const std::string paper : {"letter", "a4"}) {
      SCOPED_TRACE(paper);
      const RunOutcome scan = RunLumvar(testing::MakePreviewRun({"--page", paper, "--scan", dir.File("job.prn")}));
      EXPECT_EQ(CountOf(scan.output, "pages"), 0u) << scan.output;
      const std::string pdf = dir.File(paper + ".pdf");
      const RunOutcome drawn =
          RunLumvar(testing::MakePreviewRun({"--page", paper, "--format", "pdf", "-o", pdf, dir.File("job.prn")}));
      ASSERT_EQ(drawn.status, 0) << drawn.errors;
      EXPECT_EQ(TextsOnPages(CommandOutput("pdftotext '" + pdf + "' -")), c.pages);
    }
  }
}

// A long list drawn on sheets is one PDF of all its pages, a sheet for
// each form feed of the list and one more, every label's text on them.
TEST(ListPreviewEndToEndTest, AThousandLabelsAreOnePdfOfAllTheirSheets) {
  for (const char* tool : {"pdfinfo", "pdftotext"})
    if (!HaveTool(tool)) LUMVAR_SKIP(std::string(tool) + " (Debian package poppler-utils) is not installed");
  constexpr int kMany = 1000;
  TempDir dir;
  const std::string items = ItemsOf(dir, kMany);
  ASSERT_EQ(RunLumvar({"--batch", items, "/HP"}, {{"LUMVAR_PRINTER", dir.File("list.prn")}}).status, 0);
  const std::string stream = ReadFile(dir.File("list.prn"));
  const std::size_t sheets = CountOf(stream, "\f") + 1;
  ASSERT_EQ(sheets, (kMany + 11) / 12u) << "twelve labels to a sheet";
  for (const std::string paper : {"a4", "letter"}) {
    SCOPED_TRACE(paper);
    const std::string pdf = dir.File(paper + ".pdf");
    const RunOutcome outcome =
        RunLumvar(testing::MakePreviewRun({"--page", paper, "--format", "pdf", "-o", pdf, dir.File("list.prn")}));
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_NE(CommandOutput("pdfinfo '" + pdf + "'").find("Pages:           " + std::to_string(sheets) + "\n"),
              std::string::npos);
    const std::string text = CommandOutput("pdftotext '" + pdf + "' -");
    for (int i = 1; i <= kMany; ++i) {
      const std::string label = "*ITEM" + std::to_string(i) + "*";
      ASSERT_EQ(CountOf(text, label + "\n"), 1u) << label;
    }
    EXPECT_EQ(CountOf(text, "\f"), sheets) << "pdftotext ends each page with a form feed";
  }
}

// A --tall --check list on both families: the LaserJet's sheet breaks
// follow the taller labels, so every label is whole on its sheet on letter
// and A4, and every label meets every recommendation with its check
// character right.
TEST(ListPreviewEndToEndTest, TallCheckedLabelsAreWholeAndMeetEveryRecommendation) {
  TempDir dir;
  const std::string items = ItemsOf(dir);
  for (const bool hp : {true, false}) {
    SCOPED_TRACE(hp ? "hp" : "epson");
    const std::string stream = dir.File(hp ? "hp.prn" : "epson.prn");
    std::vector<std::string> args = {"--tall", "--batch", items, "--check"};
    if (hp) args.push_back("/HP");
    const RunOutcome printed = RunLumvar(args, {{"LUMVAR_PRINTER", stream}});
    ASSERT_EQ(printed.status, 0) << printed.errors;
    const std::string bytes = ReadFile(stream);
    EXPECT_EQ(CountOf(bytes, "*ITEM1+*\r\n"), 1u) << "the check character of ITEM1 is +";
    const std::vector<std::string> papers =
        hp ? std::vector<std::string>{"letter", "a4"} : std::vector<std::string>{""};
    for (const std::string& paper : papers) {
      SCOPED_TRACE(paper);
      std::vector<std::string> preview = {"--scan", "--strict", "--check", stream};
      if (!paper.empty()) preview.insert(preview.begin(), {"--page", paper});
      const RunOutcome scan = RunLumvar(testing::MakePreviewRun(preview));
      EXPECT_EQ(scan.status, 0) << scan.output << scan.errors;
      EXPECT_EQ(CountOf(scan.output, "\" is right\n"), static_cast<std::size_t>(kLabels)) << scan.output;
      EXPECT_EQ(CountOf(scan.output, "  note:"), 0u) << scan.output;
      EXPECT_NE(scan.output.find(std::to_string(kLabels) + " of " + std::to_string(kLabels) + " labels scan\n"),
                std::string::npos)
          << scan.output;
    }
  }
}

}  // namespace
}  // namespace lumvar
