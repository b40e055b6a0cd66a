// The real lumvar-preview on streams that the real lumvar wrote, checked by
// independent tools: zbarimg decodes, pdftoppm and rsvg-convert rasterise,
// pdfinfo and pdftotext read the PDF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "barcode/bar_string.h"
#include "tests/memory_printer.h"
#include "tests/png_image.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::CommandOutput;
using testing::HaveTool;
using testing::LumvarRun;
using testing::Png;
using testing::ReadFile;
using testing::ReadPng;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

using testing::RunPreview;

// Appends lumvar's print-out of text to the file.
void Print(const std::string& file, const std::string& text, const std::vector<std::string>& options) {
  std::vector<std::string> args = {text};
  args.insert(args.end(), options.begin(), options.end());
  ASSERT_EQ(RunLumvar(args, {{"LUMVAR_PRINTER", file}}).status, 0);
}

// What zbarimg reads in an image, one text per symbol, sorted.
std::vector<std::string> Decode(const std::string& image) {
  int status = 0;
  const std::string output = CommandOutput(
      "zbarimg --quiet --raw -Sdisable -Scode39.enable -Scode39.min-length=0 '" + image + "' 2>/dev/null", &status);
  std::vector<std::string> texts;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    texts.push_back(output.substr(start, end - start));
  std::sort(texts.begin(), texts.end());
  return texts;
}

#define LUMVAR_NEED(tool, package) \
  if (!HaveTool(tool)) LUMVAR_SKIP(tool " (Debian package " package ") is not installed")

// Texts that cover every Code 39 character, of odd and even lengths, none
// too long for a line at any position from /0 to /9 with either profile. A
// slash in a text starts an option too: here it reads the closing quote.
const std::vector<std::string> kTexts = {"0123456", "789ABC", "DEFGHIJ", "KLMNOP", "QRSTUVW",
                                         "XYZ-. $", "%+$/",   "",        "A",      "HELLO"};

// The line that --scan gives for a label that scans.
std::string Scans(std::size_t number, std::size_t offset, const std::string& text) {
  return "label " + std::to_string(number) + " at byte " + std::to_string(offset) + ": \"" + text + "\" scans\n";
}

// The report without its first line when that says what an Epson verdict
// assumes.
std::string WithoutAssumption(const std::string& report) {
  const std::string assumes = "note: the verdict assumes ";
  return report.rfind(assumes, 0) == 0 ? report.substr(report.find('\n') + 1) : report;
}

// Where a label's first bar row begins: after the reset line.
std::size_t FirstBarRow(const std::string& stream, bool hp) { return testing::ReadFile(stream).size() + (hp ? 15 : 5); }

// Every character at every position, with either profile: each profile and
// position is a test of its own, so that they can run at the same time.
struct LabelPlace {
  bool hp;
  std::string position;
};

void PrintTo(const LabelPlace& place, std::ostream* out) { *out << (place.hp ? "HP " : "Epson ") << place.position; }

class EveryCharacterScansTest : public ::testing::TestWithParam<LabelPlace> {};

TEST_P(EveryCharacterScansTest, AtThePosition) {
  LUMVAR_NEED("zbarimg", "zbar-tools");
  const auto& [hp, position] = GetParam();
  std::vector<std::string> expected = kTexts;
  std::sort(expected.begin(), expected.end());
  TempDir dir;
  const std::string stream = dir.File("label.prn");
  std::vector<std::string> options = {position};
  if (hp) options.push_back("/HP");
  std::vector<std::string> lines;
  for (const std::string& text : kTexts) {
    lines.push_back(Scans(lines.size() + 1, FirstBarRow(stream, hp), text));
    Print(stream, text, options);
  }
  for (const std::string dpi : {"300", "600"}) {
    const std::string image = dir.File("label-" + dpi + ".png");
    const RunOutcome outcome = RunPreview({"-r", dpi, "-o", image, stream});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(Decode(image), expected) << dpi << " dpi";
  }
  const RunOutcome scan = RunPreview({"--scan", stream});
  EXPECT_EQ(scan.status, 0) << scan.output << scan.errors;
  std::size_t from = 0;
  for (const std::string& line : lines) {
    from = scan.output.find(line, from);
    EXPECT_NE(from, std::string::npos) << line << "in stream order in\n" << scan.output;
    if (from == std::string::npos) break;
  }
  EXPECT_NE(scan.output.find("\n10 of 10 labels scan"), std::string::npos) << scan.output;
}

std::vector<LabelPlace> EveryLabelPlace() {
  std::vector<LabelPlace> places;
  for (const bool hp : {false, true})
    for (const char* position : {"/.5", "/0", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"})
      places.push_back({hp, position});
  return places;
}

// Epson0p5 for /.5, Hp3 for /3 /HP.
std::string NameOf(const ::testing::TestParamInfo<LabelPlace>& place) {
  std::string number = place.param.position.substr(1);
  if (number[0] == '.') number = "0p" + number.substr(1);
  return (place.param.hp ? "Hp" : "Epson") + number;
}

INSTANTIATE_TEST_SUITE_P(PreviewEndToEndTest, EveryCharacterScansTest, ::testing::ValuesIn(EveryLabelPlace()), NameOf);

// Texts whose bar rows the line width breaks: no row holds the symbol.
TEST(PreviewEndToEndTest, SplitBarRowsAreReportedAsNotScanning) {
  for (const bool hp : {false, true}) {
    SCOPED_TRACE(hp ? "HP" : "Epson");
    TempDir dir;
    const std::string stream = dir.File("label.prn");
    const std::vector<std::string> options = hp ? std::vector<std::string>{"/HP"} : std::vector<std::string>{};
    Print(stream, "HELLO WORLD", options);
    const std::size_t ok = FirstBarRow(stream, hp);
    Print(stream, "OK", options);
    const RunOutcome outcome = RunPreview({"--scan", stream});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find(Scans(2, ok, "OK")), std::string::npos) << outcome.output;
    const std::string most = hp ? "at most 8 characters" : "at most 9 characters";
    const std::string at = hp ? "15" : "5";  // the first bar row, after the reset line
    EXPECT_EQ(WithoutAssumption(outcome.output)
                  .rfind("label 1 at byte " + at + ": \"HELLO WORLD\" does not scan: its bar rows are split over ", 0),
              0u)
        << outcome.output;
    EXPECT_NE(outcome.output.find("at /1 " + most + " fit on a line with the " +
                                  (hp ? std::string("HP LaserJet") : std::string("IBM/Epson")) + " profile"),
              std::string::npos)
        << outcome.output;
    EXPECT_NE(outcome.output.find("\n1 of 2 labels scan"), std::string::npos) << outcome.output;
  }
}

// zbar reports identical symbols of one picture once, and the last found
// first: each label is judged from its own area, and told in stream order.
TEST(PreviewEndToEndTest, RepeatedLabelsEachScanInStreamOrder) {
  for (const bool hp : {false, true}) {
    SCOPED_TRACE(hp ? "HP" : "Epson");
    TempDir dir;
    const std::string stream = dir.File("labels.prn");
    std::string expected;
    const std::vector<std::string> texts = {"A", "A", "B", "A", "B"};
    for (const std::string& text : texts) {
      expected += Scans(expected.empty() ? 1 : std::count(expected.begin(), expected.end(), '\n') + 1,
                        FirstBarRow(stream, hp), text);
      Print(stream, text, hp ? std::vector<std::string>{"/HP"} : std::vector<std::string>{});
    }
    const RunOutcome outcome = RunPreview({"--scan", stream});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    std::string verdicts;  // the lines without the measurements and notes under them
    std::istringstream lines(WithoutAssumption(outcome.output));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("  ", 0) != 0) verdicts += line + "\n";
    EXPECT_EQ(verdicts,
              expected + (hp ? "5 of 5 labels scan, 0 of them to every recommendation\n" : "5 of 5 labels scan\n"));
  }
}

// The scan has a resolution of its own: -r changes the picture, not the
// verdict, which goes to standard error when the picture takes the output.
TEST(PreviewEndToEndTest, ScanVerdictDoesNotDependOnTheResolution) {
  TempDir dir;
  const std::string stream = dir.File("labels.prn");
  Print(stream, "A", {});
  Print(stream, "HELLO", {});
  const RunOutcome reference = RunPreview({"--scan", stream});
  EXPECT_EQ(reference.status, 0) << reference.output;
  EXPECT_NE(reference.output.find("\n2 of 2 labels scan"), std::string::npos) << reference.output;
  for (const std::string dpi : {"72", "150", "1200"}) {
    SCOPED_TRACE(dpi);
    const RunOutcome outcome = RunPreview({"-r", dpi, "--scan", "-o", dir.File("x.png"), stream});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, reference.output);
  }
  const RunOutcome piped = RunPreview({"-r", "72", "--scan", "--format", "png", "-o", "-", stream});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.errors, reference.output);
  EXPECT_EQ(piped.output.substr(1, 3), "PNG");
}

// What each label's symbol measures, from the model, and one note for each
// recommendation it does not meet. Only --strict fails a label for them.
TEST(PreviewEndToEndTest, SymbolsAreMeasuredAgainstTheRecommendations) {
  struct Case {
    std::string text;
    bool hp;
    std::string measured;  // the start of the line under the verdict
    std::vector<std::string> notes;
  };
  const std::string epson = "  X 0.0292 in, N 2.00, bars 0.250 in tall in one block, quiet zones 0.308 in left and ";
  const Case cases[] = {
      {"A", false, epson, {}},
      {"HELLO",
       false,
       epson,
       {"  note: the bars are 0.250 in tall, below the 0.394 in recommended (15 % of the symbol's length of 2.625 "
        "in)"}},
      // A LaserJet's block glyphs are one em of a 4-point font tall: its
      // two rows of 1/18 in lie 1/8 in apart.
      {"A",
       true,
       "  X 0.0167 in, N 2.00, bars in 2 rows of 0.056 in with a gap of 0.069 in between them, quiet zones 0.283 in "
       "left and ",
       {"  note: N is 2.00, below the 2.2 recommended when X is below 0.020 in",
        "  note: the tallest row of bars is 0.056 in tall, below the 0.250 in recommended"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (c.hp ? " /HP" : ""));
    TempDir dir;
    const std::string stream = dir.File("label.prn");
    Print(stream, c.text, c.hp ? std::vector<std::string>{"/HP"} : std::vector<std::string>{});
    const RunOutcome outcome = RunPreview({"--scan", stream});
    EXPECT_EQ(outcome.status, 0);
    std::istringstream lines(WithoutAssumption(outcome.output));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line + "\n", Scans(1, c.hp ? 15 : 5, c.text));
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("  grade ", 0), 0u) << line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("  SC ", 0), 0u) << line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind(c.measured, 0), 0u) << line;
    std::vector<std::string> notes;
    while (std::getline(lines, line) && line.rfind("  note: ", 0) == 0) notes.push_back(line);
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(line, notes.empty() ? "1 of 1 labels scan" : "1 of 1 labels scan, 0 of them to every recommendation");
    EXPECT_EQ(RunPreview({"--scan", "--strict", stream}).status, notes.empty() ? 0 : 1);
  }
}

// A list far longer than one picture can hold is scanned a label at a time.
TEST(PreviewEndToEndTest, LongListsScanALabelAtATime) {
  TempDir dir;
  const std::string stream = dir.File("list.prn");
  constexpr int kLabels = 400;  // some 300 inches of continuous forms
  for (int i = 0; i < kLabels; ++i) Print(stream, "ITEM-" + std::to_string(i), {});
  const RunOutcome outcome = RunPreview({"--scan", stream});
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_NE(outcome.output.find(Scans(kLabels, 0, "ITEM-" + std::to_string(kLabels - 1)).substr(0, 10)),
            std::string::npos);
  EXPECT_TRUE(testing::EndsWith(outcome.output, "\n400 of 400 labels scan, 0 of them to every recommendation\n"))
      << outcome.output.substr(outcome.output.size() > 300 ? outcome.output.size() - 300 : 0);
}

// An Epson verdict rests on the printer's character table and its head;
// a LaserJet's profile selects its symbol set itself.
TEST(PreviewEndToEndTest, EpsonVerdictSaysWhatItAssumes) {
  const std::string note =
      "note: the verdict assumes an IBM/Epson printer set to its graphics character table (code page 437), with a "
      "9-pin head\n";
  for (const bool hp : {false, true}) {
    SCOPED_TRACE(hp ? "HP" : "Epson");
    TempDir dir;
    const std::string stream = dir.File("label.prn");
    Print(stream, "A", hp ? std::vector<std::string>{"/HP"} : std::vector<std::string>{});
    const RunOutcome outcome = RunPreview({"--scan", stream});
    EXPECT_EQ(outcome.output.find(note) != std::string::npos, !hp) << outcome.output;
    EXPECT_EQ(RunPreview({"-o", dir.File("x.png"), stream}).output, "") << "only a verdict has assumptions";
  }
}

// The runs of ink down one column of pixels: [first, last + 1).
std::vector<std::pair<int, int>> InkRuns(const Png& image, int x, int fromY, int toY) {
  std::vector<std::pair<int, int>> runs;
  for (int y = std::max(fromY, 0); y < std::min(toY, image.height); ++y) {
    if (!image.Ink(x, y)) continue;
    if (runs.empty() || runs.back().second != y) runs.emplace_back(y, y);
    runs.back().second = y + 1;
  }
  return runs;
}

// A scanline through the bars shows the bar string's modules at the module
// width, each edge within a pixel of its place. Epson's two rows join into
// bars 1/4 in tall; a LaserJet's first row is 0.055 in of them.
TEST(PreviewEndToEndTest, BarsHaveTheModuleWidthAndTheirHeight) {
  struct Case {
    bool hp;
    double module;    // inches
    double firstRun;  // inches of ink down the first bar
  };
  for (const Case c : {Case{false, 7.0 / 240, 0.25}, Case{true, 1.0 / 60, 0.055}}) {
    SCOPED_TRACE(c.hp ? "HP" : "Epson");
    TempDir dir;
    const std::string stream = dir.File("label.prn");
    Print(stream, "W1", c.hp ? std::vector<std::string>{"/HP"} : std::vector<std::string>{});
    constexpr int kDpi = 600;
    ASSERT_EQ(RunPreview({"-r", std::to_string(kDpi), "-o", dir.File("x.png"), stream}).status, 0);
    const Png image = ReadPng(dir.File("x.png"));
    ASSERT_GT(image.width, 0);
    // The first bar: the top ink pixel of the picture's leftmost ink column.
    int left = image.width, top = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < std::min(left, image.width); ++x)
        if (image.Ink(x, y)) {
          left = x;
          top = y;
        }
    int bottom = top;
    while (bottom < image.height && image.Ink(left, bottom)) ++bottom;
    EXPECT_NEAR(bottom - top, c.firstRun * kDpi, 1.0);
    const int y = (top + bottom) / 2;
    std::vector<bool> modules;
    for (const char glyph : BuildBarString("W1").barString) {
      const auto g = static_cast<unsigned char>(glyph);
      modules.push_back(g == kFullBlock || g == kLeftHalf);
      modules.push_back(g == kFullBlock || g == kRightHalf);
    }
    const double origin = left;  // the first module is a bar
    for (std::size_t m = 1; m < modules.size(); ++m) {
      if (modules[m] == modules[m - 1]) continue;
      const double place = origin + static_cast<double>(m) * c.module * kDpi;
      int edge = static_cast<int>(place) - 3;
      while (edge < image.width && image.Ink(edge, y) != modules[m]) ++edge;
      EXPECT_NEAR(edge, place, 1.0) << "edge before module " << m;
    }
  }
}

// What an independent PCL 5 interpreter printed from lumvar's /HP labels on
// letter paper, within one pixel: two rows of 0.055 in with 0.070 in of white
// between them, the bars' top 1/2 + 3/4 x 1/6 + 2/6 in down less 3/4 of the
// 4 pt em, the text's baseline one 1/8 in and one 1/6 in below the first
// row's, and the bars' left edge at the logical page's 1/4 in plus the
// blanks at 30 cpi.
TEST(PreviewEndToEndTest, LaserJetLabelAsAPcl5PrinterPrintsIt) {
  constexpr double kRow = 0.055, kGap = 0.070;
  constexpr double kOnePixel = 1 + 1e-9;  // the figures are rounded to thousandths
  constexpr double kFirstBaseline = 0.5 + 0.75 / 6 + 2.0 / 6, kBarTop = kFirstBaseline - 0.75 * 4 / 72;
  constexpr double kTextBaseline = kFirstBaseline + 1.0 / 8 + 1.0 / 6;
  const struct {
    std::string text, position;
    int blanks;
  } labels[] = {{"A", "/1", 1}, {"HELLO", "/1", 1}, {"A", "/5", 5}, {"HELLO", "/20", 20}};
  for (const auto& label : labels) {
    TempDir dir;
    const std::string stream = dir.File("label.prn");
    Print(stream, label.text, {label.position, "/HP"});
    for (const int dpi : {300, 600}) {
      SCOPED_TRACE(label.text + " " + label.position + " at " + std::to_string(dpi) + " dpi");
      const auto pixels = [dpi](double inches) { return inches * dpi; };
      ASSERT_EQ(RunPreview({"--page", "letter", "-r", std::to_string(dpi), "-o", dir.File("x.png"), stream}).status, 0);
      const Png image = ReadPng(dir.File("x.png"));
      ASSERT_EQ(image.width, 8.5 * dpi);
      // The bars lie between 0.8 and 1.15 in, the text below them.
      const int barsFrom = static_cast<int>(pixels(0.8)), barsTo = static_cast<int>(pixels(1.15));
      int left = image.width;
      for (int y = barsFrom; y < barsTo; ++y)
        for (int x = 0; x < left; ++x)
          if (image.Ink(x, y)) left = x;
      EXPECT_NEAR(left, pixels(0.25 + label.blanks / 30.0), kOnePixel) << "left edge";
      const std::vector<std::pair<int, int>> rows = InkRuns(image, left + 1, barsFrom, barsTo);
      ASSERT_EQ(rows.size(), 2u) << "two bar rows";
      EXPECT_NEAR(rows[0].first, pixels(kBarTop), kOnePixel) << "bar top";
      EXPECT_NEAR(rows[0].second - rows[0].first, pixels(kRow), kOnePixel) << "first row";
      EXPECT_NEAR(rows[1].second - rows[1].first, pixels(kRow), kOnePixel) << "second row";
      EXPECT_NEAR(rows[1].first - rows[0].second, pixels(kGap), kOnePixel) << "gap";
      // The text's last row of ink is the one above its baseline: the
      // second character, A or H, is flat there (O would overshoot).
      const int from = left + static_cast<int>(pixels(0.1)), to = left + static_cast<int>(pixels(0.2));
      int textBottom = 0;
      for (int y = barsTo; y < static_cast<int>(pixels(1.4)); ++y)
        for (int x = from; x < to && textBottom != y + 1; ++x)
          if (image.Ink(x, y)) textBottom = y + 1;
      EXPECT_NEAR(textBottom, pixels(kTextBaseline), kOnePixel) << "text baseline";
    }
  }
}

TEST(PreviewEndToEndTest, PdfAndSvgRasteriseAndScan) {
  LUMVAR_NEED("zbarimg", "zbar-tools");
  LUMVAR_NEED("pdftoppm", "poppler-utils");
  LUMVAR_NEED("rsvg-convert", "librsvg2-bin");
  for (const bool hp : {false, true}) {
    SCOPED_TRACE(hp ? "HP" : "Epson");
    TempDir dir;
    const std::string stream = dir.File("label.prn");
    Print(stream, "HELLO", hp ? std::vector<std::string>{"/HP"} : std::vector<std::string>{});
    ASSERT_EQ(RunPreview({"-o", dir.File("x.pdf"), stream}).status, 0);
    CommandOutput("pdftoppm -r 300 -png -singlefile '" + dir.File("x.pdf") + "' '" + dir.File("pdf") + "'");
    EXPECT_EQ(Decode(dir.File("pdf.png")), std::vector<std::string>{"HELLO"});
    EXPECT_NE(CommandOutput("pdftotext '" + dir.File("x.pdf") + "' -").find("*HELLO*"), std::string::npos);
    ASSERT_EQ(RunPreview({"-o", dir.File("x.svg"), stream}).status, 0);
    CommandOutput("rsvg-convert -d 300 -p 300 -o '" + dir.File("svg.png") + "' '" + dir.File("x.svg") + "'");
    EXPECT_EQ(Decode(dir.File("svg.png")), std::vector<std::string>{"HELLO"});
    EXPECT_NE(ReadFile(dir.File("x.svg")).find("lengthAdjust=\"spacingAndGlyphs\">*HELLO*</text>"), std::string::npos);
  }
}

TEST(PreviewEndToEndTest, SheetsHaveTheirExactSize) {
  LUMVAR_NEED("pdfinfo", "poppler-utils");
  TempDir dir;
  const std::string stream = dir.File("label.prn");
  Print(stream, "A4", {});
  for (const auto& [page, size] :
       {std::pair<std::string, std::string>{"a4", "595.276 x 841.89 pts"}, {"letter", "612 x 792 pts"}}) {
    SCOPED_TRACE(page);
    ASSERT_EQ(RunPreview({"--page", page, "-o", dir.File(page + ".pdf"), stream}).status, 0);
    const std::string info = CommandOutput("pdfinfo '" + dir.File(page + ".pdf") + "'");
    EXPECT_NE(info.find("Page size:       " + size), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  }
  // A form feed is a new sheet.
  std::ofstream(stream, std::ios::app) << '\f';
  Print(stream, "B", {});
  ASSERT_EQ(RunPreview({"--page", "a4", "-o", dir.File("two.pdf"), stream}).status, 0);
  EXPECT_NE(CommandOutput("pdfinfo '" + dir.File("two.pdf") + "'").find("Pages:           2\n"), std::string::npos);
}

// Standard output gets the same picture as a file does.
TEST(PreviewEndToEndTest, PictureOnStandardOutput) {
  TempDir dir;
  const std::string stream = dir.File("label.prn");
  Print(stream, "A", {});
  ASSERT_EQ(RunPreview({"-o", dir.File("x.png"), stream}).status, 0);
  const RunOutcome outcome = RunPreview({"--format", "png", "-o", "-", stream});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, ReadFile(dir.File("x.png")));
  EXPECT_EQ(outcome.output.substr(1, 3), "PNG");
}

struct BadCase {
  std::string name;
  std::string stream;  // written to in.prn unless empty and a path is given
  std::vector<std::string> args;
  std::string error;  // the start of the one line on standard error
};

TEST(PreviewEndToEndTest, BadInputIsOneLineAndStatusTwo) {
  TempDir dir;
  const std::string in = dir.File("in.prn"), out = dir.File("out.png");
  const std::string a = "\r\n\x12\r\nA\r\n";
  const BadCase cases[] = {
      {"an empty stream", "", {"-o", out, in}, "lumvar-preview: the stream is empty"},
      {"a missing file", a, {"-o", out, dir.File("missing.prn")}, "lumvar-preview: cannot read '"},
      {"a directory", a, {"-o", out, dir.path}, "lumvar-preview: cannot read '"},
      {"an output folder that is not there", a, {"-o", dir.File("none/out.png"), in}, "lumvar-preview: cannot write '"},
      {"an unsupported Epson command",
       "AB\x1bxC",
       {"-o", out, in},
       "lumvar-preview: unsupported Epson command ESC \"x\" (120) at offset 2"},
      {"an Epson escape cut off",
       "AB\x1b",
       {"-o", out, in},
       "lumvar-preview: the stream ends inside an Epson command: ESC at offset 2"},
      {"nothing to do", a, {in}, "lumvar-preview: nothing to do"},
      {"a resolution too low", a, {"-r", "71", "-o", out, in}, "lumvar-preview: --resolution must be"},
      {"a resolution too high", a, {"-r", "1201", "-o", out, in}, "lumvar-preview: --resolution must be"},
      {"an unknown format", a, {"--format", "gif", "-o", out, in}, "lumvar-preview: --format must be"},
      {"no format for standard output", a, {"-o", "-", in}, "lumvar-preview: -o - writes to standard output"},
      {"an extension that tells nothing", a, {"-o", dir.File("out.gif"), in}, "lumvar-preview: cannot tell the format"},
      {"an unknown option", a, {"--colour", in}, "lumvar-preview: unknown option '--colour'"},
      {"two streams", a, {"--scan", in, in}, "lumvar-preview: only one STREAM"},
      // What it would take is told without the work, nor memory for it.
      {"a million sheets as PDF",
       std::string(1'000'000, '\f'),
       {"--page", "a4", "--format", "pdf", "-o", out, in},
       "lumvar-preview: the PDF would have 1000000 pages, more than 10000\n"},
      {"a million pages as SVG",
       std::string(1'000'000, '\f'),
       {"--format", "svg", "-o", out, in},
       "lumvar-preview: the SVG would have 1000000 pages, more than 10000; try --page and PDF\n"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(in, std::ios::binary | std::ios::trunc) << c.stream;
    const RunOutcome outcome = RunPreview(c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.errors.rfind(c.error, 0), 0u) << outcome.errors;
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// A picture that cannot be written whole fails with one line, whichever
// writer was handing out its bytes.
TEST(PreviewEndToEndTest, AFullDeviceIsOneLineAndStatusTwo) {
  TempDir dir;
  const std::string in = dir.File("in.prn");
  // Lines of blocks and letters at random: a picture of some 100 KB and
  // more in every format, so that the device fills while it is written.
  std::mt19937 random(39);
  std::string stream;
  for (int line = 0; line < 300; ++line) {
    for (int column = 0; column < 80; ++column) stream.push_back("\xdb\xdd\xde A"[random() % 5]);
    stream += "\r\n";
  }
  std::ofstream(in, std::ios::binary) << stream;
  for (const std::string format : {"png", "pdf", "svg"}) {
    SCOPED_TRACE(format);
    for (const std::string output : {"/dev/full", "-"}) {
      LumvarRun run = testing::MakePreviewRun({"--format", format, "-o", output, in});
      const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(full, 0);
      run.output = testing::Handle::kGiven;
      run.outputFd = full;
      const RunOutcome outcome = RunLumvar(run);
      close(full);
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.errors, "lumvar-preview: cannot write " +
                                    (output == "-" ? std::string("standard output") : "'" + output + "'") +
                                    ": No space left on device\n");
    }
  }
}

// PCL commands the model does not know are skipped with a warning; one cut
// off by the end of the stream too.
TEST(PreviewEndToEndTest, UnknownPclIsSkippedWithAWarning) {
  TempDir dir;
  const std::string in = dir.File("in.prn");
  std::ofstream(in, std::ios::binary) << "\x1b&k2GAB\x1b*b3W\x1b\x1b\x1b"
                                         "CD\x1b(s";
  const RunOutcome outcome = RunPreview({"-o", dir.File("x.png"), in});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors,
            "lumvar-preview: warning: skipped PCL command ESC &k2G at offset 0\n"
            "lumvar-preview: warning: skipped PCL command ESC *b3W at offset 7\n"
            "lumvar-preview: warning: the stream ends inside a PCL escape at offset 17\n");
}

// A failed run leaves no partial file and keeps the one that was there; a
// run that works replaces it and keeps its permissions.
TEST(PreviewEndToEndTest, OutputIsReplacedWholeOrNotAtAll) {
  TempDir dir;
  const std::string in = dir.File("in.prn"), out = dir.File("out.png");
  std::ofstream(out) << "old";
  chmod(out.c_str(), 0640);
  std::ofstream(in, std::ios::binary) << "AB\x1bxC";
  EXPECT_EQ(RunPreview({"-o", out, in}).status, 2);
  EXPECT_EQ(ReadFile(out), "old");
  std::ofstream(in, std::ios::binary | std::ios::trunc) << "AB";
  EXPECT_EQ(RunPreview({"-o", out, in}).status, 0);
  EXPECT_EQ(ReadFile(out).substr(1, 3), "PNG");
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++files;
  EXPECT_EQ(files, 2u) << "no temporary file is left";
}

// A device or a FIFO is written to, never replaced by a file (-o /dev/null
// as root would have put a file in place of /dev/null); a symbolic link's
// file is replaced, and the link stays.
TEST(PreviewEndToEndTest, DevicesAndLinksKeepWhatTheyAre) {
  TempDir dir;
  const std::string in = dir.File("in.prn");
  std::ofstream(in, std::ios::binary) << "AB";
  struct stat info {};
  EXPECT_EQ(RunPreview({"-o", "/dev/null", "--format", "png", in}).status, 0);
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null is no longer a device";
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Read without blocking, so that a run that replaces the FIFO fails the
  // test instead of hanging it.
  const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  std::atomic<bool> runEnded = false;
  std::thread reader([&] {
    char buffer[4096];
    // Until the picture has come and its writer has closed the FIFO, or
    // the run has ended without writing to it.
    const auto readWhatIsThere = [&] {
      ssize_t n = 0;
      while ((n = read(readEnd, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
      return n == 0 && !received.empty();
    };
    testing::WaitUntil([&] { return readWhatIsThere() || runEnded; });
    readWhatIsThere();
    close(readEnd);
  });
  EXPECT_EQ(RunPreview({"-o", fifo, "--format", "png", in}).status, 0);
  runEnded = true;
  reader.join();
  EXPECT_EQ(received.substr(1, 3), "PNG");
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  std::ofstream(dir.File("real.png")) << "old";
  ASSERT_EQ(symlink("real.png", dir.File("link.png").c_str()), 0);
  EXPECT_EQ(RunPreview({"-o", dir.File("link.png"), in}).status, 0);
  ASSERT_EQ(lstat(dir.File("link.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(dir.File("real.png")).substr(1, 3), "PNG");
}

// Random bytes: no crash, and either a picture or a clear error.
TEST(PreviewEndToEndTest, TenMegabytesOfRandomBytes) {
  TempDir dir;
  const std::string in = dir.File("random.prn");
  {
    std::mt19937 random(39);
    std::string bytes(10 * 1024 * 1024, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::ofstream(in, std::ios::binary) << bytes;
  }
  for (const std::string printer : {"epson", "hp"}) {
    SCOPED_TRACE(printer);
    for (const std::string format : {"png", "svg", "pdf"}) {
      SCOPED_TRACE(format);
      const RunOutcome outcome =
          RunPreview({"-p", printer, "--page", "a4", "-r", "72", "-o", dir.File("x." + format), in});
      ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
      EXPECT_TRUE(outcome.status == 0 || outcome.status == 2) << outcome.status;
      const std::size_t lastLine = outcome.errors.rfind("lumvar-preview: ");
      if (outcome.status == 2) {
        EXPECT_EQ(outcome.errors.find("warning", lastLine), std::string::npos) << outcome.errors;
      } else {
        EXPECT_TRUE(std::filesystem::exists(dir.File("x." + format)));
      }
    }
  }
}

// A font that cannot draw the cells is told once, with its real fault, and
// the text is left out; the bars are drawn all the same.
TEST(PreviewEndToEndTest, AFontThatCannotBeUsedIsNamed) {
  TempDir dir;
  const std::string stream = dir.File("label.prn");
  Print(stream, "A", {});
  // A bitmap font of one glyph, in X11's BDF.
  std::ofstream(dir.File("bitmap.bdf"))
      << "STARTFONT 2.1\nFONT -misc-test-medium-r-normal--8-80-75-75-c-50-iso10646-1\n"
         "SIZE 8 75 75\nFONTBOUNDINGBOX 5 8 0 -1\nSTARTPROPERTIES 2\nFONT_ASCENT 7\n"
         "FONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
         "SWIDTH 500 0\nDWIDTH 5 0\nBBX 5 8 0 -1\nBITMAP\n20\n50\n88\n88\nF8\n88\n88\n"
         "00\nENDCHAR\nENDFONT\n";
  std::ofstream(dir.File("words.ttf")) << "not a font at all\n";
  const std::string proportional = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const struct {
    std::string font, fault;
  } cases[] = {
      {dir.File("bitmap.bdf"), "is a bitmap font, not a scalable one"},
      {dir.File("words.ttf"), "is not a font that FreeType can read"},
      {dir.File("missing.ttf"), "': No such file or directory"},
      {proportional, "is not a monospaced font"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    if (!std::filesystem::exists(c.font) && c.font == proportional)
      LUMVAR_SKIP(proportional + " (Debian package fonts-dejavu-core) is not installed");
    for (const std::string format : {"svg", "png", "pdf"}) {
      LumvarRun run = testing::MakePreviewRun({"--scan", "-o", dir.File("x." + format), stream});
      run.env = {{"LUMVAR_PREVIEW_FONT", c.font}};
      const RunOutcome outcome = RunLumvar(run);
      EXPECT_EQ(outcome.status, 0) << outcome.errors;
      EXPECT_EQ(outcome.errors.rfind("lumvar-preview: warning: ", 0), 0u) << outcome.errors;
      EXPECT_NE(outcome.errors.find(c.fault), std::string::npos) << outcome.errors;
      EXPECT_NE(outcome.errors.find("(LUMVAR_PREVIEW_FONT): the text is left out\n"), std::string::npos);
      EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << "told once";
      EXPECT_EQ(outcome.errors.find("fonts-dejavu-core"), std::string::npos) << "no other fault is blamed";
      EXPECT_NE(outcome.output.find(": \"A\" scans"), std::string::npos);
    }
    const std::string svg = ReadFile(dir.File("x.svg"));
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("<text"), std::string::npos);
  }
}

// Work that grows with the picture is bounded by what a writer can do in a
// sane time, and refused in one line; a list of a thousand labels is no
// such work.
TEST(PreviewEndToEndTest, WritersBoundTheirWork) {
  TempDir dir;
  const std::string feeds = dir.File("feeds.prn");
  std::ofstream(feeds, std::ios::binary) << std::string(1 << 20, '\f');
  const struct {
    std::string format, refusal;
  } refused[] = {
      {"pdf", "lumvar-preview: the PDF would have 1048576 pages, more than 10000\n"},
      {"svg", "lumvar-preview: the SVG would have 1048576 pages, more than 10000; try --page and PDF\n"},
      {"png",
       "lumvar-preview: the PNG would be 150 x 157286400 pixels, more than 2000 million; try a lower "
       "--resolution, --page, or PDF\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.format);
    const RunOutcome outcome = RunPreview({"-o", dir.File("feeds." + c.format), feeds});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.errors, c.refusal);
    EXPECT_FALSE(std::filesystem::exists(dir.File("feeds." + c.format)));
  }
  // A character of 923 points (pitch 0.13) is 3846 pixels tall at 300 dpi.
  const std::string large = dir.File("large.prn");
  std::ofstream(large, std::ios::binary) << "\x1b(s0.13HA";
  EXPECT_EQ(RunPreview({"-o", dir.File("large.png"), large}).status, 0);
  const RunOutcome tooLarge = RunPreview({"-r", "600", "-o", dir.File("large.png"), large});
  EXPECT_EQ(tooLarge.status, 2);
  EXPECT_EQ(tooLarge.errors,
            "lumvar-preview: a character would be 7692 pixels tall, more than 4000; try a lower --resolution\n");
  const std::string labels = dir.File("labels.prn");
  {
    std::ofstream out(labels, std::ios::binary);
    for (int i = 0; i < 1000; ++i) out << testing::ExpectedStream("LABEL" + std::to_string(i), true);
  }
  RunOutcome outcome = RunPreview({"-o", dir.File("labels.png"), labels});
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  const Png png = ReadPng(dir.File("labels.png"));
  EXPECT_GT(png.height, 60000) << "taller than a picture painted whole may be";
  outcome = RunPreview({"--page", "a4", "--format", "pdf", "-o", dir.File("labels.pdf"), labels});
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  if (!HaveTool("pdftotext")) LUMVAR_SKIP("pdftotext (Debian package poppler-utils) is not installed");
  const std::string text = CommandOutput("pdftotext '" + dir.File("labels.pdf") + "' -");
  for (const int i : {0, 1, 500, 998, 999})
    EXPECT_NE(text.find("*LABEL" + std::to_string(i) + "*"), std::string::npos) << i;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 75) << "one PDF, every sheet of the list";
}

TEST(PreviewEndToEndTest, HelpAndVersion) {
  RunOutcome outcome = RunPreview({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output.rfind("Usage: lumvar-preview [OPTION]... [STREAM]\n", 0), 0u);
  outcome = RunPreview({"-V"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "lumvar-preview " LUMVAR_VERSION "\n");
}

}  // namespace
}  // namespace lumvar
