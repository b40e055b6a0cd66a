// The scan report on streams that lumvar's print-out wrote, through the
// preview's printer model and the real zbar.
#include "preview/scan_report.h"

#include <gtest/gtest.h>

#include "preview/stream_interpreter.h"
#include "tests/memory_printer.h"
#include "tests/test_common.h"

namespace lumvar::preview {
namespace {

std::string Printed(const std::string& text, bool hp = false, float position = 1) {
  testing::MemoryPrinter printer;
  PrinterChannel channel{testing::SinkFor(printer)};
  const BarCode code = BuildBarString(text);
  EXPECT_FALSE(PrintBarCode(channel, *FactsOf(FamilyOf(hp)).profile, code.barString, code.codeText, position));
  return printer.bytes;
}

struct Report {
  std::vector<std::string> lines;
  int status = -1;
  std::string failure;
};

// The report as --scan gives it, with or without --page.
Report Scan(const std::string& stream, BarCodeScanner& scanner, bool strict = false, const Paper& paper = {},
            PrinterFamily family = PrinterFamily::kEpson) {
  const PrintedStream printed = std::get<PrintedStream>(InterpretStream(stream, family, paper));
  const std::vector<PageDrawing> pages = LayOutPages(printed, ScanPaper(paper));
  Report report;
  const Result<int> status = ReportScan({stream, family, &pages, strict}, scanner,
                                        [&report](const std::string& line) { report.lines.push_back(line); });
  if (const Failure* failure = std::get_if<Failure>(&status)) {
    report.failure = failure->message;
  } else {
    report.status = std::get<int>(status);
  }
  return report;
}

// The lines that are no measurement and no note.
std::vector<std::string> Verdicts(const Report& report) {
  std::vector<std::string> verdicts;
  for (const std::string& line : report.lines)
    if (line.rfind("  ", 0) != 0) verdicts.push_back(line);
  return verdicts;
}

class ScanReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<ScannerHandle> opened = OpenBarCodeScanner();
    if (const Failure* failure = std::get_if<Failure>(&opened)) LUMVAR_SKIP(failure->message);
    scanner = std::move(std::get<ScannerHandle>(opened));
  }
  ScannerHandle scanner;
};

// zbar reports identical symbols of one picture once: each label is
// decoded from its own area, so twins both scan, in stream order.
TEST_F(ScanReportTest, EveryLabelIsReportedInStreamOrderTwinsToo) {
  const std::string a = Printed("A"), hello = Printed("HELLO");
  const Report report = Scan(a + a + hello + a, *scanner);
  const std::size_t second = a.size() + 5, third = 2 * a.size() + 5, fourth = 2 * a.size() + hello.size() + 5;
  EXPECT_EQ(Verdicts(report), (std::vector<std::string>{
                                  "label 1 at byte 5: \"A\" scans",
                                  "label 2 at byte " + std::to_string(second) + ": \"A\" scans",
                                  "label 3 at byte " + std::to_string(third) + ": \"HELLO\" scans",
                                  "label 4 at byte " + std::to_string(fourth) + ": \"A\" scans",
                                  "4 of 4 labels scan, 3 of them to every recommendation",
                              }));
  EXPECT_EQ(report.status, kAllScan);
}

// A label whose bars are spoilt does not scan, even when its twin beside
// it in the stream does; a label whose bars read as another text than its
// own line says so.
TEST_F(ScanReportTest, NoLabelIsTakenForAnother) {
  const std::string a = Printed("A");
  std::string spoilt = a;
  std::replace(spoilt.begin(), spoilt.end(), '\xdb', ' ');
  std::string misread = a;
  misread.replace(misread.rfind("*A*"), 3, "*B*");
  const Report report = Scan(spoilt + a + misread, *scanner);
  const std::vector<std::string> verdicts = Verdicts(report);
  ASSERT_EQ(verdicts.size(), 4u) << ::testing::PrintToString(report.lines);
  EXPECT_EQ(verdicts[0], "label 1 at byte 5: \"A\" does not scan");
  EXPECT_EQ(verdicts[1], "label 2 at byte " + std::to_string(a.size() + 5) + ": \"A\" scans");
  EXPECT_EQ(verdicts[2],
            "label 3 at byte " + std::to_string(2 * a.size() + 5) + ": \"B\" does not scan: it reads as \"A\"");
  EXPECT_EQ(verdicts[3], "1 of 3 labels scan");
  EXPECT_EQ(report.status, kNotAllScan);
}

// Each label's measurement, then its notes; --strict fails a label that
// scans but misses a recommendation.
TEST_F(ScanReportTest, NotesFollowEachLabelAndStrictCountsThem) {
  const std::string stream = Printed("A") + Printed("HELLO");
  const Report report = Scan(stream, *scanner);
  ASSERT_EQ(report.lines.size(), 6u) << ::testing::PrintToString(report.lines);
  EXPECT_EQ(report.lines[1],
            "  X 0.0292 in, N 2.00, bars 0.250 in tall in one block, quiet zones 0.308 in left and 7.083 in right, "
            "length 1.108 in");
  EXPECT_EQ(
      report.lines[3].rfind("  X 0.0292 in, N 2.00, bars 0.250 in tall in one block, quiet zones 0.308 in left", 0),
      0u);
  EXPECT_EQ(
      report.lines[4],
      "  note: the bars are 0.250 in tall, below the 0.394 in recommended (15 % of the symbol's length of 2.625 in)");
  EXPECT_EQ(report.status, kAllScan);
  EXPECT_EQ(Scan(stream, *scanner, true).status, kNotAllScan);
  EXPECT_EQ(Scan(Printed("A"), *scanner, true).status, kAllScan);
}

// A LaserJet breaks the page by itself: a label whose rows fall on two
// sheets is told, though one row alone still reads.
TEST_F(ScanReportTest, LabelOverAPageBreakIsNoted) {
  std::string stream;
  for (int i = 1; i <= 13; ++i) stream += Printed("ITEM" + std::to_string(i), true);
  const Report report = Scan(stream, *scanner, false, Paper{&kLetterPaper}, PrinterFamily::kHp);
  std::vector<std::string> split;
  for (std::size_t i = 0; i < report.lines.size(); ++i)
    if (report.lines[i] == "  note: its bars are on 2 pages") split.push_back(report.lines[i - 2]);
  EXPECT_EQ(split, std::vector<std::string>{"label 13 at byte 1836: \"ITEM13\" scans"})
      << ::testing::PrintToString(report.lines);
}

// With no label of lumvar's in the stream, the pages are scanned as they
// are, and what they hold is told.
TEST_F(ScanReportTest, OtherBarCodesAreFoundPageByPage) {
  std::string bare = Printed("A7");
  bare.erase(bare.rfind("\x12*"));  // its text line: no longer lumvar's shape
  const Report report = Scan(bare + "\f" + bare + bare, *scanner, false, Paper{&kLetterPaper});
  EXPECT_EQ(report.lines,
            (std::vector<std::string>{"page 1: \"A7\" scans", "page 2: \"A7\" scans", "page 2: \"A7\" scans",
                                      "no label of lumvar's found; 3 bar codes scan"}));
  EXPECT_EQ(report.status, kAllScan);
  const Report none = Scan("\r\nno bars\r\n", *scanner);
  EXPECT_EQ(none.lines, std::vector<std::string>{"no bar code found"});
  EXPECT_EQ(none.status, kNotAllScan);
}

// Work beyond reason is refused with a line, not ground through: a label
// whose bars spread far over the page, and pages that hold a mass of bars.
TEST_F(ScanReportTest, AbsurdWorkIsRefused) {
  const std::string spread = std::string("\r\n\x12\r\n\x1b\x0f \xdb") + std::string(2000, '\n') + "\xdb\r\n\x12*A*\r\n";
  const Report label = Scan(spread, *scanner);
  ASSERT_FALSE(label.lines.empty());
  EXPECT_EQ(label.lines[0].rfind("label 1 at byte 5: \"A\" does not scan: its area is too large to scan, ", 0), 0u)
      << label.lines[0];
  EXPECT_EQ(label.status, kNotAllScan);
  std::string mass = "\x1b\x30";
  for (int line = 0; line < 3000; ++line) mass += std::string(80, '\xdb') + "\r\n";
  const Report pages = Scan(mass, *scanner);
  EXPECT_EQ(pages.failure.rfind("the bars on page 1 are too many to scan, ", 0), 0u) << pages.failure;
}

}  // namespace
}  // namespace lumvar::preview
