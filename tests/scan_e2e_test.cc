// The bar code that the program builds, printed as an image and read back
// by an independent decoder (zbarimg); and the preview's verdict on what the
// real lumvar printed, against what zbarimg reads in the preview's picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "barcode/bar_string.h"
#include "barcode/bar_string_reader.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

constexpr int kPixelsPerModule = 3;
constexpr int kQuietModules = 20;
constexpr int kHeight = 80;

// Each module a column of pixels, black for a bar, with white quiet zones.
void WriteImage(const std::string& barString, const std::string& path) {
  std::vector<bool> modules(kQuietModules, false);
  for (const char c : barString) {
    const auto glyph = static_cast<unsigned char>(c);
    modules.push_back(glyph == kFullBlock || glyph == kLeftHalf);
    modules.push_back(glyph == kFullBlock || glyph == kRightHalf);
  }
  modules.insert(modules.end(), kQuietModules, false);
  std::string row;
  for (const bool bar : modules) row.append(kPixelsPerModule, bar ? '\0' : '\xFF');
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << row.size() << " " << kHeight << "\n255\n";
  for (int y = 0; y < kHeight; ++y) out << row;
}

bool HaveDecoder() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }

// What zbarimg reads, or nullopt when it finds no bar code.
std::optional<std::string> Decode(const std::string& path) {
  const std::string command =
      "zbarimg --quiet --raw -Sdisable -Scode39.enable -Scode39.min-length=0 '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[256];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST(ScanEndToEndTest, EveryCharacterScansBack) {
  if (!HaveDecoder()) LUMVAR_SKIP("zbarimg (Debian package zbar-tools) is not installed");
  // clang-format off
  const std::string texts[] = {
      "", "A", "AB", "ABC", "FEDRU", "0123456789", "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "-. $/+%",
      "HELLO WORLD", "A1-B2.C3 D4$E5/F6+G7%H8", "99", "W",
  };
  // clang-format on
  std::string covered;
  testing::TempDir dir;
  for (const std::string& text : texts) {
    SCOPED_TRACE("text \"" + text + "\"");
    covered += text;
    const std::string path = dir.File("code.pgm");
    WriteImage(BuildBarString(text).barString, path);
    const std::optional<std::string> decoded = Decode(path);
    ASSERT_TRUE(decoded.has_value()) << "no bar code found";
    EXPECT_EQ(*decoded, text);
  }
  for (const char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"))
    EXPECT_NE(covered.find(c), std::string::npos) << c;
}

// What the program says a symbol with characters that draw no bars reads
// as, the decoder reads too: the warnings of a list rest on it.
TEST(ScanEndToEndTest, TheReaderReadsWhatTheDecoderReads) {
  if (!HaveDecoder()) LUMVAR_SKIP("zbarimg (Debian package zbar-tools) is not installed");
  // clang-format off
  const std::string texts[] = {
      "A!B", "BIN_07", "A_", "X_Y", "_HELLO", "_A", "!A", "AB_C", "_X", "_9", "A__", "A__B", "A___B", "__A",
      "___A", "AB_", "_1", "_2", "_.", "_-", "A*B", "HELLO", "A\x01" "B", "_W_U", "_WX",
  };
  // clang-format on
  testing::TempDir dir;
  for (const std::string& text : texts) {
    SCOPED_TRACE("text \"" + text + "\"");
    const std::string path = dir.File("code.pgm");
    const std::string barString = BuildBarString(text).barString;
    WriteImage(barString, path);
    EXPECT_EQ(ReadBarString(barString), Decode(path));
  }
}

#ifdef LUMVAR_PREVIEW_BINARY
using testing::RunPreview;

// The lines of a report that are no measurement and no note, and its notes.
struct ReportLines {
  std::vector<std::string> verdicts;
  std::size_t notes = 0;
};

ReportLines LinesOf(const std::string& report) {
  ReportLines lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  note: ", 0) == 0) ++lines.notes;
    if (line.rfind("  ", 0) != 0 && line.rfind("note: the verdict assumes ", 0) != 0) lines.verdicts.push_back(line);
  }
  return lines;
}

struct WrapCase {
  bool hp;
  int position;
};

std::string NameOf(const ::testing::TestParamInfo<WrapCase>& info) {
  return std::string(info.param.hp ? "Hp" : "Epson") + std::to_string(info.param.position);
}

// Far to the right the channel's line width breaks the text line under the
// bars, in the text or in the reset sequence in front of it: the label is
// still found, with its own text, and --scan says it scans exactly when
// zbarimg reads it in the preview's own picture. A label that scans from
// one row only misses recommendations, so --strict fails it.
class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, LabelIsJudgedAsZbarReadsItsPicture) {
  if (!HaveDecoder()) LUMVAR_SKIP("zbarimg (Debian package zbar-tools) is not installed");
  const WrapCase c = GetParam();
  testing::TempDir dir;
  const std::string stream = dir.File("label.prn"), picture = dir.File("label.png");
  std::vector<std::string> args = {"HELLO", "/" + std::to_string(c.position)};
  if (c.hp) args.push_back("/HP");
  ASSERT_EQ(testing::RunLumvar(args, {{"LUMVAR_PRINTER", stream}}).status, 0);
  ASSERT_EQ(RunPreview({"-o", picture, stream}).status, 0);
  const std::optional<std::string> read = Decode(picture);
  const bool zbarReads = read == "HELLO";

  const testing::RunOutcome scan = RunPreview({"--scan", stream});
  const ReportLines lines = LinesOf(scan.output);
  const std::string label = "label 1 at byte " + std::string(c.hp ? "15" : "5") + ": \"HELLO\" ";
  ASSERT_EQ(lines.verdicts.size(), 2u) << scan.output;
  EXPECT_EQ(lines.verdicts[0].rfind(label + (zbarReads ? "scans" : "does not scan"), 0), 0u)
      << "zbarimg reads " << read.value_or("nothing") << "; the scan says\n"
      << scan.output;
  EXPECT_EQ(lines.verdicts[1].rfind(zbarReads ? "1 of 1 labels scan" : "0 of 1 labels scan", 0), 0u) << scan.output;
  EXPECT_EQ(scan.status, zbarReads ? 0 : 1) << scan.errors;
  EXPECT_EQ(RunPreview({"--scan", "--strict", stream}).status, zbarReads && lines.notes == 0 ? 0 : 1);
  if (c.hp && c.position == 75) {
    EXPECT_GE(lines.notes, 2u) << scan.output;
    EXPECT_TRUE(zbarReads) << "the row that is whole reads";
  }
}

std::vector<WrapCase> WrapCases() {
  std::vector<WrapCase> cases;
  for (int position = 60; position <= 79; ++position) cases.push_back({true, position});
  for (int position = 70; position <= 79; ++position) cases.push_back({false, position});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(TextLineBrokenByTheLineWidth, WrapTest, ::testing::ValuesIn(WrapCases()), NameOf);
// A long LaserJet list far to the right, where every text line is broken:
// its labels are found, and no page, nor all of them together, is too much
// for the scan. Eight of these labels fill a sheet; a budget for all pages
// together refused such a list from its 639th label on, on its 80th page,
// so 700 labels show it in a third of the time of 2,000.
TEST(ScanEndToEndTest, LongListFarToTheRightIsJudgedWhole) {
  constexpr int kLabels = 700;
  testing::TempDir dir;
  {
    std::ofstream items(dir.File("items.txt"));
    for (int i = 1; i <= kLabels; ++i) items << "ITEM" << i << "\n";
  }
  const std::string stream = dir.File("list.prn");
  ASSERT_EQ(testing::RunLumvar({"--batch", dir.File("items.txt"), "/HP", "/75"}, {{"LUMVAR_PRINTER", stream}}).status,
            0);
  const testing::RunOutcome scan = RunPreview({"--scan", stream});
  EXPECT_EQ(scan.errors.find("too many to scan"), std::string::npos)
      << scan.errors.substr(scan.errors.size() > 300 ? scan.errors.size() - 300 : 0);
  EXPECT_EQ(scan.status, 0);
  const ReportLines lines = LinesOf(scan.output);
  ASSERT_EQ(lines.verdicts.size(), kLabels + 1u);
  const std::string count = std::to_string(kLabels);
  EXPECT_EQ(lines.verdicts.back(), count + " of " + count + " labels scan, 0 of them to every recommendation");
  EXPECT_EQ(lines.verdicts[kLabels - 1].rfind("label " + count + " at byte ", 0), 0u) << lines.verdicts[kLabels - 1];
  EXPECT_NE(lines.verdicts[kLabels - 1].find(": \"ITEM" + count + "\" scans"), std::string::npos)
      << lines.verdicts[kLabels - 1];
}
#endif

}  // namespace
}  // namespace lumvar
