// A list of LaserJet labels from the real lumvar --batch, as the real
// lumvar-preview shows it on letter and A4 sheets: every label whole on its
// sheet, every label scanning.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::ReadFile;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

constexpr int kLabels = 40;

std::string ItemsOf(const TempDir& dir) {
  std::ofstream list(dir.File("items.txt"));
  for (int i = 1; i <= kLabels; ++i) list << "ITEM" << i << "\n";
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
  EXPECT_EQ(ReadFile(dir.File("list.prn")).size(), ReadFile(dir.File("singles.prn")).size() + 3)
      << "three form feeds: twelve labels to a sheet";
}

}  // namespace
}  // namespace lumvar
