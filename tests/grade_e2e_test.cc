// The grade that --scan predicts for the labels that the real lumvar
// prints, through the print model of each printer; and what zbar forgives
// that the grade does not.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

using testing::RunPreview;

// lumvar's own words (--tall) go in front of the text, /HP and /n after it.
std::string Printed(TempDir& dir, const std::string& text, const std::vector<std::string>& options) {
  const std::string stream = dir.File("label.prn");
  std::vector<std::string> args;
  for (const std::string& option : options)
    if (option.rfind("--", 0) == 0) args.push_back(option);
  args.push_back(text);
  for (const std::string& option : options)
    if (option.rfind("--", 0) != 0) args.push_back(option);
  EXPECT_EQ(RunLumvar(args, {{"LUMVAR_PRINTER", stream}}).status, 0);
  return stream;
}

// The two lines after the label's own.
std::vector<std::string> GradeLines(const std::string& report) {
  std::istringstream lines(report);
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("label 1 ", 0) == 0) {
      for (int k = 0; k < 2 && std::getline(lines, line); ++k) found.push_back(line);
      break;
    }
  }
  return found;
}

std::string LastLine(const std::string& report) {
  const std::size_t end = report.find_last_not_of('\n');
  const std::size_t start = report.rfind('\n', end);
  return report.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

constexpr char kNinePin[] = "predicted for a 9-pin printer with a fabric ribbon";
constexpr char kLaser[] = "predicted for a LaserJet on office paper";

// The predictions pinned: a LaserJet's toner gains 0.02 mm an edge on its
// X of 0.42 mm, and grades A; a 9-pin head's dots of 0.36 mm grow its
// bars by about a quarter of its X of 0.74 mm, and its grey ribbon ink
// takes SC to B, so that it grades C. At /.5 the left quiet zone of an
// Epson label is 0.250 in, 8.6 X: zbar reads it, the grade fails it. A
// LaserJet whose toner gains 0.07 mm an edge still reads, but its bars
// have grown past what decodability allows. Ink of 45 % is more than half
// the paper's 85 %. --tall keeps each printer's X and aperture (a
// LaserJet's is 0.508 mm at 25 cpi, still aperture 10) and its model: its
// LaserJet label is one block of bars whose toner still grades A, and its
// Epson bars are twice as tall, so that the ten lines meet the pins' rows
// at other heights: C still, with SC and decodability a little lower.
TEST(GradeEndToEndTest, PredictedGradesArePinned) {
  struct Case {
    std::string text;
    std::vector<std::string> print, scan;
    std::string grade, parameters;
  };
  const Case cases[] = {
      {"HELLO",
       {},
       {},
       std::string("  grade 2.0/20/660 (C), ") + kNinePin,
       "  SC 64.7 % (B), ECmin 64.5 % (A), MOD 1.00 (A), defects 0.00 (A), decodability 0.45 (C), decode (A), quiet "
       "zones (A)"},
      {"HELLO",
       {"/HP"},
       {},
       std::string("  grade 4.0/10/660 (A), ") + kLaser,
       "  SC 80.0 % (A), ECmin 80.0 % (A), MOD 1.00 (A), defects 0.00 (A), decodability 0.76 (A), decode (A), quiet "
       "zones (A)"},
      {"HELLO",
       {"--tall"},
       {},
       std::string("  grade 2.0/20/660 (C), ") + kNinePin,
       "  SC 64.5 % (B), ECmin 64.4 % (A), MOD 1.00 (A), defects 0.00 (A), decodability 0.43 (C), decode (A), quiet "
       "zones (A)"},
      {"HELLO",
       {"--tall", "/HP"},
       {},
       std::string("  grade 4.0/10/660 (A), ") + kLaser,
       "  SC 80.0 % (A), ECmin 80.0 % (A), MOD 1.00 (A), defects 0.00 (A), decodability 0.79 (A), decode (A), quiet "
       "zones (A)"},
      {"HELLO",
       {"/.5"},
       {},
       std::string("  grade 0.0/20/660 (F), ") + kNinePin,
       "  SC 64.7 % (B), ECmin 64.5 % (A), MOD 1.00 (A), defects 0.00 (A), decodability 0.45 (C), decode (A), quiet "
       "zones (F)"},
      {"HELLO",
       {"/HP"},
       {"--toner-gain", "0.07"},
       std::string("  grade 0.0/10/660 (F), ") + kLaser,
       "  SC 80.0 % (A), ECmin 80.0 % (A), MOD 1.00 (A), defects 0.00 (A), decodability 0.21 (F), decode (A), quiet "
       "zones (A)"},
      {"HELLO",
       {},
       {"--ink-reflectance", "45"},
       std::string("  grade 0.0/20/660 (F), ") + kNinePin,
       "  SC 39.8 % (D), ECmin 39.7 % (A), MOD 1.00 (A), defects 0.00 (A), decodability 0.45 (C), decode (A), quiet "
       "zones (A), Rmin 45.2 % (F)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.print) + " " + ::testing::PrintToString(c.scan));
    TempDir dir;
    std::vector<std::string> args = c.scan;
    args.insert(args.begin(), "--scan");
    args.push_back(Printed(dir, c.text, c.print));
    const RunOutcome outcome = RunPreview(args);
    EXPECT_NE(outcome.output.find("label 1 at byte "), std::string::npos) << outcome.output << outcome.errors;
    EXPECT_NE(outcome.output.find("\"" + c.text + "\" scans\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(GradeLines(outcome.output), (std::vector<std::string>{c.grade, c.parameters})) << outcome.output;
  }
}

// --min-grade fails a label graded lower, as --strict does for notes, and
// the last line counts those that meet it.
TEST(GradeEndToEndTest, MinGradeFailsALowerGrade) {
  struct Case {
    std::vector<std::string> print;
    std::string minGrade;
    int status;
    std::string count;
  };
  const Case cases[] = {
      {{}, "2.0", 0, ", 1 of them graded 2.0 or better"},      {{}, "2.1", 1, ", 0 of them graded 2.1 or better"},
      {{"/HP"}, "4", 0, ", 1 of them graded 4.0 or better"},   {{"/.5"}, "0", 0, ", 1 of them graded 0.0 or better"},
      {{"/.5"}, "0.1", 1, ", 0 of them graded 0.1 or better"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.print) + " --min-grade " + c.minGrade);
    TempDir dir;
    const RunOutcome outcome = RunPreview({"--scan", "--min-grade", c.minGrade, Printed(dir, "AB", c.print)});
    EXPECT_EQ(outcome.status, c.status) << outcome.output << outcome.errors;
    const std::string last = LastLine(outcome.output);
    EXPECT_EQ(last.rfind("1 of 1 labels scan", 0), 0u) << last;
    EXPECT_EQ(last.substr(last.size() - c.count.size()), c.count) << last;
  }
  // Without it the grade decides nothing.
  TempDir dir;
  EXPECT_EQ(RunPreview({"--scan", Printed(dir, "AB", {"/.5"})}).status, 0);
}

TEST(GradeEndToEndTest, ModelFiguresOutOfRangeAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--min-grade", "4.5"}, "lumvar-preview: --min-grade must be a grade from 0 to 4, not '4.5'\n"},
      {{"--min-grade", "C"}, "lumvar-preview: --min-grade must be a grade from 0 to 4, not 'C'\n"},
      {{"--ink-reflectance", "101"},
       "lumvar-preview: --ink-reflectance must be a percentage from 0 to 100, not '101'\n"},
      {{"--paper-reflectance", "-1"},
       "lumvar-preview: --paper-reflectance must be a percentage from 0 to 100, not '-1'\n"},
      {{"--toner-gain", "1"}, "lumvar-preview: --toner-gain must be from -0.5 to 0.5 mm, not '1'\n"},
      {{"--dot-diameter", "0"}, "lumvar-preview: --dot-diameter must be from 0.05 to 2 mm, not '0'\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--scan");
    args.push_back("-");
    const RunOutcome outcome = RunPreview(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.errors, c.error);
  }
}

}  // namespace
}  // namespace lumvar
