// The scan report on streams that lumvar's print-out wrote, through the
// preview's printer model and the real zbar.
#include "preview/scan/scan_report.h"

#include <gtest/gtest.h>

#include "preview/layout/page_layout.h"
#include "preview/model/stream_interpreter.h"
#include "preview/scan/label_finder.h"
#include "preview/scan/label_grade.h"
#include "preview/scan/label_verdict.h"
#include "preview/scan/page_symbols.h"
#include "preview/scan/symbol_quality.h"
#include "printer/line_fit.h"
#include "tests/memory_printer.h"
#include "tests/test_common.h"
#include "tests/whole_stream.h"

namespace lumvar::preview {
namespace {

std::string Printed(const std::string& text, bool hp = false, float position = 1) {
  return testing::PrintToMemory(*FactsOf(FamilyOf(hp)).profile, text, position);
}

struct Report {
  std::vector<std::string> lines;
  int status = -1;
  std::string failure;
};

// The report as --scan gives it, with or without --page.
Report Scan(const std::string& stream, BarCodeScanner& scanner, bool strict = false, const Paper& paper = {},
            PrinterFamily family = PrinterFamily::kEpson) {
  Report report;
  const Result<int> status = ReportScan({.stream = stream,
                                         .family = family,
                                         .paper = paper,
                                         .strict = strict,
                                         .model = DefaultPrintModel(family),
                                         .minGrade = std::nullopt},
                                        scanner, [&report](const std::string& line) { report.lines.push_back(line); });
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
  ASSERT_EQ(report.lines.size(), 10u) << ::testing::PrintToString(report.lines);
  // The grade's two lines come first.
  EXPECT_EQ(report.lines[1].rfind("  grade ", 0), 0u);
  EXPECT_EQ(report.lines[2].rfind("  SC ", 0), 0u);
  EXPECT_EQ(report.lines[3],
            "  X 0.0292 in, N 2.00, bars 0.250 in tall in one block, quiet zones 0.308 in left and 7.083 in right, "
            "length 1.108 in");
  EXPECT_EQ(
      report.lines[7].rfind("  X 0.0292 in, N 2.00, bars 0.250 in tall in one block, quiet zones 0.308 in left", 0),
      0u);
  EXPECT_EQ(
      report.lines[8],
      "  note: the bars are 0.250 in tall, below the 0.394 in recommended (15 % of the symbol's length of 2.625 in)");
  EXPECT_EQ(report.status, kAllScan);
  EXPECT_EQ(Scan(stream, *scanner, true).status, kNotAllScan);
  EXPECT_EQ(Scan(Printed("A"), *scanner, true).status, kAllScan);
}

// A LaserJet breaks the page by itself: a label whose rows fall on two
// sheets is told, though one row alone still reads. Without --page its
// sheets are letter's.
TEST_F(ScanReportTest, LabelOverAPageBreakIsNoted) {
  std::string stream;
  for (int i = 1; i <= 13; ++i) stream += Printed("ITEM" + std::to_string(i), true);
  for (const Paper paper : {Paper{&kLetterPaper}, Paper{}}) {
    SCOPED_TRACE(paper.Endless() ? "endless" : "letter");
    const Report report = Scan(stream, *scanner, false, paper, PrinterFamily::kHp);
    std::vector<std::string> split;
    for (std::size_t i = 0; i < report.lines.size(); ++i)
      if (report.lines[i] == "  note: its bars are on 2 pages") split.push_back(report.lines[i - 4]);
    EXPECT_EQ(split, std::vector<std::string>{"label 13 at byte 1836: \"ITEM13\" scans"})
        << ::testing::PrintToString(report.lines);
  }
}

// The verdicts with every page laid out and indexed whole, each label
// judged from all the ink of its pages: what the scan a band at a time must
// say, line for line.
std::vector<std::string> WholePageVerdicts(const std::string& stream, PrinterFamily family, const Paper& paper,
                                           BarCodeScanner& scanner) {
  const PrintedStream printed = std::get<PrintedStream>(InterpretStream(stream, family, paper));
  std::vector<InkedPage> inked;
  for (PageDrawing& drawing : LayOutPages(printed, ScanPaper(paper))) inked.push_back(InkPage(std::move(drawing)));
  std::vector<const InkedPage*> pointers;
  for (const InkedPage& page : inked) pointers.push_back(&page);
  const InkedPages pages = IndexInk(pointers);
  std::vector<std::string> lines;
  std::size_t number = 0;
  for (const PrintedLabel& label : FindPrintedLabels(stream, family)) {
    const Result<LabelVerdict> judged = JudgeLabel(pages, label, family, scanner);
    EXPECT_TRUE(std::holds_alternative<LabelVerdict>(judged));
    if (!std::holds_alternative<LabelVerdict>(judged)) break;
    const LabelVerdict& verdict = std::get<LabelVerdict>(judged);
    lines.push_back("label " + std::to_string(++number) + " at byte " + std::to_string(label.offset) + ": \"" +
                    label.text + (verdict.scans ? "\" scans" : "\" does not scan") +
                    (verdict.reason.empty() ? "" : ": " + verdict.reason));
    if (verdict.symbol)
      if (const std::optional<LabelGrade> grade =
              PredictLabelGrade(verdict.bars, *verdict.symbol, DefaultPrintModel(family)))
        for (const std::string& line : DescribeLabelGrade(*grade)) lines.push_back("  " + line);
    if (verdict.symbol) lines.push_back("  " + DescribeSymbol(*verdict.symbol));
    for (const std::string& note : verdict.notes) lines.push_back("  note: " + note);
  }
  return lines;
}

// Bytes that print nothing, more than the scan interprets at a time: the
// scan takes stock of its bands where they lie.
std::string ChunkBreak() { return std::string(StreamInterpreter{}.chunkBytes + 1, '\0'); }

// After a label, on a line of its own, a character that the band of the
// label lies too far above to join; then, after a chunk's end, on the same
// line, one so tall that it reaches up beside the label's bars, where it
// cuts the label's right quiet zone.
std::string ReachingUp() { return "\r\n." + ChunkBreak() + "\r" + std::string(70, ' ') + "\x1b(s2HX\x1b(s10H"; }

// A label whose two bar rows lie 40 lines apart, with a chunk's end between
// them.
std::string SpreadLabel(bool hp) {
  std::string label = Printed("A", hp);
  const std::size_t firstRow = label.find(FactsOf(FamilyOf(hp)).profile->condensed);
  label.insert(label.find("\r\n", firstRow) + 2, std::string(40, '\n') + ChunkBreak());
  return label;
}

void ExpectWholePageVerdicts(const std::string& stream, PrinterFamily family, std::size_t labels,
                             BarCodeScanner& scanner) {
  for (const Paper paper : {Paper{}, Paper{&kLetterPaper}, Paper{&kA4Paper}}) {
    SCOPED_TRACE(paper.Endless() ? std::string("endless") : std::string(paper.sheet->name));
    const Report report = Scan(stream, scanner, false, paper, family);
    ASSERT_EQ(report.failure, "");
    std::vector<std::string> lines = report.lines;
    ASSERT_FALSE(lines.empty());
    lines.pop_back();  // the summary
    EXPECT_EQ(lines, WholePageVerdicts(stream, family, paper, scanner));
    EXPECT_NE(report.lines.back().find(" of " + std::to_string(labels) + " labels scan"), std::string::npos)
        << report.lines.back();
  }
}

// A long list of labels at every position, twins among them, some split or
// spoilt, some over a page's end, with print between them that joins them
// into one band of the page or reaches up to them from a later chunk of the
// stream: the scan a band at a time tells each label as the whole pages do.
TEST_F(ScanReportTest, BandsJudgeAsTheWholePages) {
  const float positions[] = {0.5f, 1, 2, 3, 5, 7, 9, 4};
  for (const bool hp : {false, true}) {
    SCOPED_TRACE(hp ? "HP" : "Epson");
    std::string stream;
    constexpr std::size_t kLabels = 48;
    for (std::size_t i = 0; i < kLabels; ++i) {
      std::string label = Printed(i % 7 == 3 ? "HELLO WORLD" : "L" + std::to_string(i % 5), hp, positions[i % 8]);
      if (i % 11 == 5) std::replace(label.begin(), label.end(), '\xdd', ' ');  // spoilt
      stream += label;
      if (i % 6 == 2) stream += hp ? ReachingUp() : "\f";
      // A tall LaserJet character reaches from this label's text to the
      // next label's bars.
      if (hp && i % 6 == 4) stream += "\x1b(s2HX\x1b(s10H";
      if (i % 8 == 7) stream += ChunkBreak();
    }
    stream += SpreadLabel(hp) + Printed("END", hp);
    ExpectWholePageVerdicts(stream, hp ? PrinterFamily::kHp : PrinterFamily::kEpson, kLabels + 2, *scanner);
  }
}

// The pages of a stream laid out and inked whole, and indexed.
struct WholePages {
  std::vector<InkedPage> inked;
  InkedPages pages;
};

WholePages InkWholePages(const std::string& stream, PrinterFamily family, const Paper& paper) {
  const PrintedStream printed = std::get<PrintedStream>(InterpretStream(stream, family, paper));
  WholePages whole;
  for (PageDrawing& drawing : LayOutPages(printed, ScanPaper(paper)))
    whole.inked.push_back(InkPage(std::move(drawing)));
  std::vector<const InkedPage*> pointers;
  for (const InkedPage& page : whole.inked) pointers.push_back(&page);
  whole.pages = IndexInk(pointers);
  return whole;
}

// The budget never keeps a label of lumvar's from being decoded, at any
// position count, single or in a list, with either profile. Its area for
// each of its bytes is largest where its bar rows just outgrow a line (some
// 1,400 pixels for a dozen characters at /0 with the IBM/Epson profile),
// falls steadily as the position count grows, and is less for longer
// texts, which take bytes in proportion to their area: every length up to
// 20 is tried at every third position count, and one longer one up to
// 124, in turn. On sheets a label's piece on each page (its bars there) is
// a part of its area on endless paper.
TEST(LabelBudgetTest, NoLabelOfLumvarsIsRefused) {
  const std::string characters = "HELLO WORLD-0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZ $/+%";
  std::string all;
  while (all.size() < 124) all += characters;
  constexpr std::size_t kLonger[] = {30, 50, 80, 124};
  std::vector<std::string> refused;
  for (const bool hp : {false, true}) {
    const PrinterFamily family = FamilyOf(hp);
    for (int position = 0; position <= 99; position += 3) {
      std::vector<std::size_t> lengths;
      for (std::size_t length = 0; length <= 20; ++length) lengths.push_back(length);
      lengths.push_back(kLonger[static_cast<std::size_t>(position / 3) % std::size(kLonger)]);
      std::string stream;
      for (const std::size_t length : lengths) {
        if (length % 3 == 2) stream += '\f';  // a list's sheet break
        stream += Printed(all.substr(0, length), hp, static_cast<float>(position));
      }
      const WholePages whole = InkWholePages(stream, family, Paper{});
      const std::vector<PrintedLabel> labels = FindPrintedLabels(stream, family);
      ASSERT_EQ(labels.size(), lengths.size());
      for (const PrintedLabel& label : labels)
        for (const std::string& why : WhyPiecesAreNotDecoded(whole.pages, label))
          refused.push_back(std::string(hp ? "HP /" : "Epson /") + std::to_string(position) + ", " +
                            std::to_string(label.text.size()) + " characters: " + why);
    }
  }
  if (refused.size() > 10) refused.resize(10);
  EXPECT_EQ(refused, std::vector<std::string>{}) << "the first 10";
  // The same check refuses what is no label of lumvar's: bars spread far
  // over the page.
  const std::string spread = std::string("\r\n\x12\r\n\x1b\x0f \xdb") + std::string(2000, '\n') + "\xdb\r\n\x12*A*\r\n";
  const WholePages whole = InkWholePages(spread, PrinterFamily::kEpson, Paper{});
  const std::vector<PrintedLabel> labels = FindPrintedLabels(spread, PrinterFamily::kEpson);
  ASSERT_EQ(labels.size(), 1u);
  const std::vector<std::string> why = WhyPiecesAreNotDecoded(whole.pages, labels[0]);
  ASSERT_EQ(why.size(), 1u);
  EXPECT_EQ(why[0].rfind("its area is too large to scan, ", 0), 0u) << why[0];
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

// The symbols of each whole page, scanned at once, as the report tells
// them.
std::vector<std::string> WholePageSymbols(const std::string& stream, PrinterFamily family, const Paper& paper,
                                          BarCodeScanner& scanner) {
  const PrintedStream printed = std::get<PrintedStream>(InterpretStream(stream, family, paper));
  const std::vector<PageDrawing> drawings = LayOutPages(printed, ScanPaper(paper));
  PageScan scan;
  for (std::size_t page = 0; page < drawings.size(); ++page)
    EXPECT_TRUE(std::holds_alternative<Done>(ScanPageBand(InkPage(drawings[page]), page, scanner, scan)));
  std::vector<std::string> lines;
  for (const PageSymbol& symbol : scan.symbols)
    lines.push_back("page " + std::to_string(symbol.page + 1) + ": \"" + symbol.text + "\" scans");
  return lines;
}

// Rows of bars of no label, at line spacings of 1/8 in and less apart, that
// the scan of the whole page takes as one symbol's rows, and farther apart,
// that it takes as symbols of their own: a band at a time, the scan finds
// what the whole pages hold.
TEST_F(ScanReportTest, BandsScanOtherBarCodesAsTheWholePages) {
  const std::string bars = BuildBarString("A7").barString;
  std::string stream = "\x1b(s30H";
  const int spacings[] = {8, 9, 8, 6, 10, 8, 8, 12, 7, 14};  // in 1/48 in: rows of 1/18 in
  for (int i = 0; i < 60; ++i) {
    stream += "\x1b&l" + std::to_string(spacings[i % std::size(spacings)]) + "C" + std::string(i % 3, ' ') + bars;
    stream += i % 13 == 12 ? "\f" : "\r\n";
    if (i % 4 == 0) stream += ChunkBreak();
  }
  for (const Paper paper : {Paper{}, Paper{&kLetterPaper}}) {
    SCOPED_TRACE(paper.Endless() ? "endless" : "letter");
    const Report report = Scan(stream, *scanner, false, paper, PrinterFamily::kHp);
    ASSERT_EQ(report.failure, "");
    std::vector<std::string> lines = report.lines;
    ASSERT_GT(lines.size(), 10u);
    lines.pop_back();  // the summary
    EXPECT_EQ(lines, WholePageSymbols(stream, PrinterFamily::kHp, paper, *scanner));
  }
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

// A block of bars of no symbol, 80 columns wide and that many lines tall,
// then far below it, on the same page, a bar code of no label.
std::string BlockAndBarCode(int lines) {
  std::string page = "\x1b\x30";
  for (int line = 0; line < lines; ++line) page += std::string(80, '\xdb') + "\r\n";
  std::string bare = Printed("A7");
  bare.erase(bare.rfind("\x12*"));  // its text line: no longer lumvar's shape
  return page + "\x1b\x32\r\n\r\n\r\n" + bare;
}

// Each page is held to the budget on its own: pages that take more pixels
// together than one page may are all scanned.
TEST_F(ScanReportTest, EachPageIsHeldToTheBudgetOnItsOwn) {
  constexpr int kPages = 20;  // some 6 million pixels each
  std::string stream;
  std::vector<std::string> expected;
  for (int page = 1; page <= kPages; ++page) {
    stream += BlockAndBarCode(60) + "\f";
    expected.push_back("page " + std::to_string(page) + ": \"A7\" scans");
  }
  expected.push_back("no label of lumvar's found; " + std::to_string(kPages) + " bar codes scan");
  const Report report = Scan(stream, *scanner);
  EXPECT_EQ(report.failure, "");
  EXPECT_EQ(report.lines, expected);
}

// Pages that together take far more pixels than their stream's bytes
// print are refused, however few each of them takes: LaserJet characters
// of 2 cpi, a few bytes for a line of bars 8 in wide, on as many sheets as
// the LaserJet breaks them into.
TEST_F(ScanReportTest, PagesTogetherAreHeldToTheirBytes) {
  std::string stream = "\x1b(s2H";
  for (int line = 0; line < 1200; ++line) stream += std::string(16, '\xdb') + "\r\n";
  const Report report = Scan(stream, *scanner, false, Paper{}, PrinterFamily::kHp);
  const std::string tail = " are too many to scan for a stream of " + std::to_string(stream.size()) + " bytes";
  EXPECT_EQ(report.failure.rfind("the bars on pages 1 to ", 0), 0u) << report.failure;
  EXPECT_EQ(report.failure.size() > tail.size() ? report.failure.substr(report.failure.size() - tail.size()) : "", tail)
      << report.failure;
}

std::string PrintedTall(const std::string& text, bool hp, float position = 1, bool check = false) {
  const BarCode code = check ? BuildCheckedBarString(text) : BuildBarString(text);
  return *PrintedBytes(*FactsOf(FamilyOf(hp)).profile, code.barString, code.codeText, position, true);
}

// What the reference PCL 5 interpreter (GhostPCL 10.09, on letter at 600
// dpi) printed from lumvar's --tall LaserJet labels, measured in its
// pixels; the preview's model of the same bytes measures the same, to a
// pixel. The driver reads /0 as its default /1, so both print one blank.
TEST(TallLabelModelTest, MeasuresAsTheReferenceInterpreterPrints) {
  struct Figures {
    std::string text;
    float position;
    int barsTall, narrow, wide, leftQuiet, length;  // pixels at 600 dpi; the bars one block
  };
  const Figures reference[] = {
      {"A", 1, 158, 12, 24, 174, 456},
      {"A", 5, 158, 12, 24, 270, 456},
      {"HELLO", 1, 197, 12, 24, 174, 1080},
      {"HELLO", 5, 197, 12, 24, 270, 1080},
  };
  constexpr double kDpi = 600;
  for (const Figures& f : reference) {
    SCOPED_TRACE(f.text + " /" + std::to_string(f.position));
    const Paper paper = ScanPaper(Paper{});
    const Result<PrintedStream> printed =
        InterpretStream(PrintedTall(f.text, true, f.position), PrinterFamily::kHp, paper);
    ASSERT_TRUE(std::holds_alternative<PrintedStream>(printed));
    const InkedPage page = InkPage(LayOutPage(std::get<PrintedStream>(printed).pages.at(0), paper));
    const std::vector<const Box*> bars = MarksAcross(page.ink.bars, 0, 100);
    std::optional<SymbolMeasure> symbol = MeasureSymbol(bars);
    ASSERT_TRUE(symbol);
    MeasureQuietZones(*symbol, page.ink, page.drawing.width);
    ASSERT_EQ(symbol->blocks.size(), 1u);
    EXPECT_NEAR((symbol->blocks[0].bottom - symbol->blocks[0].top) * kDpi, f.barsTall, 1);
    // The row spacing that the bytes set is the one the row count plans with.
    const int rows = TallRowCount(kHpLaserJetTall, BuildBarString(f.text).barString);
    EXPECT_NEAR(symbol->blocks[0].bottom - symbol->blocks[0].top,
                kHpLaserJetTall.glyphHeight + (rows - 1) * kHpLaserJetTall.rowAdvance, 1e-9);
    EXPECT_NEAR(symbol->narrow * kDpi, f.narrow, 1e-6);
    EXPECT_NEAR(symbol->narrow * symbol->ratio * kDpi, f.wide, 1e-6);
    EXPECT_NEAR(symbol->leftQuietZone * kDpi, f.leftQuiet, 1e-6);
    EXPECT_NEAR((symbol->right - symbol->left) * kDpi, f.length, 1e-6);
    // And so the recommendations are all met.
    EXPECT_GE(symbol->narrow, 0.020 - 1e-9);
    EXPECT_GE(symbol->leftQuietZone, 10 * symbol->narrow - 1e-9);
    EXPECT_GE(symbol->blocks[0].bottom - symbol->blocks[0].top, std::max(0.25, 0.15 * (symbol->right - symbol->left)));
    EXPECT_EQ(UnmetRecommendations(*symbol), std::vector<std::string>{});
  }
}

// Every --tall label that fits scans with no note, alone and as a list,
// on both families, at every length that fits and at position counts from
// the least to far right: --scan --strict passes.
TEST_F(ScanReportTest, TallLabelsThatFitMeetEveryRecommendation) {
  const std::string characters(kCheckValueOrder);
  for (const bool hp : {false, true}) {
    SCOPED_TRACE(hp ? "hp" : "epson");
    const PrinterFamily family = FamilyOf(hp);
    std::string list;
    std::size_t labels = 0;
    for (const float position : {0.5f, 1.0f, 2.0f, 5.0f, 9.0f}) {
      const std::size_t most = MostCharactersOnOneLine(*FactsOf(family).profile, position, true);
      ASSERT_GE(most, 6u);
      for (std::size_t length = 0; length <= most; ++length) {
        const std::string text = characters.substr((labels * 7) % (characters.size() - length), length);
        SCOPED_TRACE("\"" + text + "\" at /" + std::to_string(position));
        const std::string label = PrintedTall(text, hp, position);
        const Report alone = Scan(label, *scanner, true, {}, family);
        EXPECT_EQ(alone.status, kAllScan);
        ASSERT_FALSE(alone.lines.empty());
        EXPECT_EQ(alone.lines.back(), "1 of 1 labels scan");
        for (const std::string& line : alone.lines) EXPECT_EQ(line.find("note:"), std::string::npos) << line;
        list += label;
        ++labels;
      }
    }
    const Report all = Scan(list, *scanner, true, {}, family);
    EXPECT_EQ(all.status, kAllScan);
    EXPECT_EQ(all.lines.back(), std::to_string(labels) + " of " + std::to_string(labels) + " labels scan");
  }
}

// With --check the verdict says whether each label's last character is
// its check character; a wrong one is noted, and fails --strict.
TEST_F(ScanReportTest, CheckCharacterIsJudged) {
  const std::string right = PrintedTall("HELLO", true, 1, true), wrong = PrintedTall("HELLOC", true);
  Report report;
  const Result<int> status = ReportScan({.stream = right + wrong,
                                         .family = PrinterFamily::kHp,
                                         .paper = {},
                                         .strict = true,
                                         .check = true,
                                         .model = DefaultPrintModel(PrinterFamily::kHp),
                                         .minGrade = std::nullopt},
                                        *scanner, [&report](const std::string& line) { report.lines.push_back(line); });
  ASSERT_TRUE(std::holds_alternative<int>(status));
  EXPECT_EQ(std::get<int>(status), kNotAllScan);
  EXPECT_EQ(Verdicts(report), (std::vector<std::string>{
                                  "label 1 at byte 15: \"HELLOB\" scans, its check character \"B\" is right",
                                  "label 2 at byte " + std::to_string(right.size() + 15) +
                                      ": \"HELLOC\" scans, its check character \"C\" is wrong",
                                  "2 of 2 labels scan, 1 of them to every recommendation",
                              }));
  EXPECT_NE(
      std::find(report.lines.begin(), report.lines.end(),
                "  note: the check character of \"HELLO\" is \"B\"; a scanner set to check it rejects this label"),
      report.lines.end());
  // Without --check nothing is said of it.
  for (const std::string& line : Scan(right + wrong, *scanner, false, {}, PrinterFamily::kHp).lines)
    EXPECT_EQ(line.find("check character"), std::string::npos) << line;
}

}  // namespace
}  // namespace lumvar::preview
