/*
 * Compares the exact bytes that a bar code print-out sends with strings spelled out by hand, for
 * the IBM/Epson and HP LaserJet profiles, in normal and tall labels. Most tests print into a
 * MemoryPrinter, which stands behind a PrinterChannel through SinkFor and records bytes, writes,
 * finishes and closes, and can be told to fail. Printing opens the channel, sends the reset line,
 * checks the blank count and then sends the rows and the text line; the caller finishes or closes
 * the channel afterwards. The expected strings take their bars from BuildBarString itself, so a
 * fault in the bar encoding would not show here, only one in layout, wrapping, rounding or error
 * handling.
 */
#include "printer/print_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "barcode/bar_string.h"
#include "printer/epson.h"
#include "printer/laserjet.h"
#include "tests/memory_printer.h"
#include "tests/test_common.h"

namespace lumvar {
namespace {

using testing::Bytes;
using testing::MemoryPrinter;
using testing::PrintToMemory;
using testing::SinkFor;

// The tenth character is '0' and the eleventh 'A'. There are only 20 characters to cut from, so a
// larger n quietly gives 20.
std::string Digits(std::size_t n) { return std::string("1234567890ABCDEFGHIJ").substr(0, n); }
std::string Bars(const std::string& text) { return BuildBarString(text).barString; }
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

const std::string kCrLf = "\r\n";
// 0x12 (DC2) ends condensed print. It stands on a line of its own, between two line ends.
const std::string kEpsonResetLine = "\r\n\x12\r\n";
// PCL for the PC-8 symbol set and 10 characters per inch. It is sent in the reset line and again
// before the text line, because the bars are printed at a finer pitch.
const std::string kHpReset = "\x1B(10U\x1B(s10H";
const std::string kHpResetLine = kCrLf + kHpReset + kCrLf;

TEST(PrintBarCodeTest, TextAOnIbmEpson) {
  const std::string g = Bars("A");
  ASSERT_EQ(g.size(), 19u);
  // ESC 0x0F turns condensed print on and ESC 0 sets eight lines per inch, so that the two bar
  // rows meet; ESC 2 goes back to six. The sum is 5 bytes of reset line, 5 of setup, 19 of bars, 2
  // of line end, 1 blank, 19 of bars, 4 to end the row and 7 of text line: 62.
  const std::string expected = Bytes({13, 10, 18, 13, 10}) + Bytes({27, 15, 32, 27, 48}) + g + kCrLf + Bytes({32}) + g +
                               Bytes({27, 50, 13, 10}) + Bytes({32, 18, 42, 65, 42, 13, 10});
  EXPECT_EQ(expected.size(), 62u);
  EXPECT_EQ(PrintToMemory(kIbmEpsonProfile, "A", 1), expected);
}

TEST(PrintBarCodeTest, TextAOnHpLaserJet) {
  const std::string g = Bars("A");
  // Here the pitch and line spacing sequences contain printable bytes, which take up columns in
  // the wrap count although the printer shows nothing for them.
  const std::string expected = kHpResetLine + "\x1B(s30H " + "\x1B&l8D" + g + kCrLf + " " + g + "\x1B&l6D" + kCrLf +
                               " " + kHpReset + "*A*" + kCrLf;
  EXPECT_EQ(expected.size(), 92u);
  EXPECT_EQ(PrintToMemory(kHpLaserJetProfile, "A", 1), expected);
}

// One print-out and its bytes. The profile is held by pointer and must outlive the case; the table
// points at the global profiles.
struct LineCase {
  std::string name;
  const PrinterProfile* profile;
  std::string text;
  float count;
  std::string expected;
};

// The expected breaks follow two rules. An item that starts past column 0 and would end beyond
// column 80 gets a line end first, its control bytes included in its length. Within an item, a
// line end follows each 80th counted byte, and bytes below 32 are not counted. With 10 characters
// on Epson, ESC 0 and 78 glyphs make 80 bytes; after one blank that is 81, so the row moves down.
// The second row is a single item from column 0, so it is not moved: blank, 78 glyphs and the '2'
// of ESC 2 fill column 80, and the wrap comes just before the row's own line end.
std::vector<LineCase> LineCases() {
  const std::string g9 = Bars(Digits(9)), g10 = Bars(Digits(10)), g11 = Bars(Digits(11));
  const std::string g8 = Bars(Digits(8)), gA = Bars("A");
  const std::string c9 = "*" + Digits(9) + "*", c10 = "*" + Digits(10) + "*", c11 = "*" + Digits(11) + "*";
  // Tabs are control bytes and take no column, while 0x82 does. Both cases expect the bars in
  // gTabs, so a hundred of either byte must give the same bar string.
  const std::string tabs(100, '\t'), highs(100, '\x82');
  const std::string gTabs = Bars(tabs);
  // clang-format off
  return {
      {"epson 9 characters", &kIbmEpsonProfile, Digits(9), 1,
       kEpsonResetLine + "\x1B\x0F \x1B" "0" + g9 + kCrLf + " " + g9 + "\x1B" "2" + kCrLf + " \x12" + c9 + kCrLf},
      {"epson 10 characters: the bar row moves down, the second row wraps at its end", &kIbmEpsonProfile,
       Digits(10), 1,
       kEpsonResetLine + "\x1B\x0F " + kCrLf + "\x1B" "0" + g10 + kCrLf + " " + g10 + "\x1B" "2" + kCrLf + kCrLf +
           " \x12" + c10 + kCrLf},
      {"epson 11 characters: each row breaks after 80 counted bytes", &kIbmEpsonProfile, Digits(11), 1,
       kEpsonResetLine + "\x1B\x0F " + kCrLf + "\x1B" "0" + g11.substr(0, 79) + kCrLf + g11.substr(79) + kCrLf +
           " " + g11.substr(0, 79) + kCrLf + g11.substr(79) + "\x1B" "2" + kCrLf + " \x12" + c11 + kCrLf},
      {"hp 8 characters", &kHpLaserJetProfile, Digits(8), 1,
       kHpResetLine + "\x1B(s30H \x1B&l8D" + g8 + kCrLf + " " + g8 + "\x1B&l6D" + kCrLf + " " + kHpReset + "*" +
           Digits(8) + "*" + kCrLf},
      {"hp 9 characters: a line end before the eight-lpi item", &kHpLaserJetProfile, Digits(9), 1,
       kHpResetLine + "\x1B(s30H " + kCrLf + "\x1B&l8D" + g9 + kCrLf + " " + g9 + "\x1B&l6D" + kCrLf + " " +
           kHpReset + c9 + kCrLf},
      {"hp 10 characters: the wrap cuts the six-lpi sequence", &kHpLaserJetProfile, Digits(10), 1,
       kHpResetLine + "\x1B(s30H " + kCrLf + "\x1B&l8D" + g10.substr(0, 76) + kCrLf + g10.substr(76) + kCrLf +
           " " + g10 + "\x1B&" + kCrLf + "l6D" + kCrLf + " " + kHpReset + c10 + kCrLf},
      {"blank count 0: no line end before the second item", &kIbmEpsonProfile, Digits(11), 0.4f,
       kEpsonResetLine + "\x1B\x0F\x1B" "0" + g11.substr(0, 79) + kCrLf + g11.substr(79) + kCrLf +
           g11.substr(0, 80) + kCrLf + g11.substr(80) + "\x1B" "2" + kCrLf + "\x12" + c11 + kCrLf},
      {"blank count 75", &kIbmEpsonProfile, "A", 75,
       kEpsonResetLine + "\x1B\x0F" + Blanks(75) + kCrLf + "\x1B" "0" + gA + kCrLf + Blanks(75) +
           gA.substr(0, 5) + kCrLf + gA.substr(5) + "\x1B" "2" + kCrLf + Blanks(75) + "\x12*A*" + kCrLf},
      {"blank count 80: the first item ends at column 0", &kIbmEpsonProfile, "A", 80,
       kEpsonResetLine + "\x1B\x0F" + Blanks(80) + kCrLf + "\x1B" "0" + gA + kCrLf + Blanks(80) + kCrLf + gA +
           "\x1B" "2" + kCrLf + Blanks(80) + kCrLf + "\x12*A*" + kCrLf},
      {"blank count 99", &kIbmEpsonProfile, "A", 99,
       kEpsonResetLine + "\x1B\x0F" + Blanks(80) + kCrLf + Blanks(19) + "\x1B" "0" + gA + kCrLf + Blanks(80) +
           kCrLf + Blanks(19) + gA + "\x1B" "2" + kCrLf + Blanks(80) + kCrLf + Blanks(19) + "\x12*A*" + kCrLf},
      {"hp blank count 75: wraps cut the sequences", &kHpLaserJetProfile, "A", 75,
       kHpResetLine + "\x1B(s30H" + Blanks(75) + kCrLf + "\x1B&l8D" + gA + kCrLf + Blanks(75) + gA.substr(0, 5) +
           kCrLf + gA.substr(5) + "\x1B&l6D" + kCrLf + Blanks(75) + "\x1B(10U\x1B(" + kCrLf + "s10H*A*" + kCrLf},
      {"tabs in the text do not count", &kIbmEpsonProfile, tabs, 1,
       kEpsonResetLine + "\x1B\x0F \x1B" "0" + gTabs + kCrLf + " " + gTabs + "\x1B" "2" + kCrLf + " \x12*" + tabs +
           "*" + kCrLf},
      {"bytes 128 to 255 in the text count", &kIbmEpsonProfile, highs, 1,
       kEpsonResetLine + "\x1B\x0F \x1B" "0" + gTabs + kCrLf + " " + gTabs + "\x1B" "2" + kCrLf + " \x12*" +
           highs.substr(0, 78) + kCrLf + highs.substr(78) + "*" + kCrLf},
      {"empty text", &kIbmEpsonProfile, "", 1,
       kEpsonResetLine + "\x1B\x0F \x1B" "0" + Bars("") + kCrLf + " " + Bars("") + "\x1B" "2" + kCrLf +
           " \x12**" + kCrLf},
  };
  // clang-format on
}

TEST(PrintBarCodeTest, LongTextsAndBlankCounts) {
  // The cut positions in the ten-character cases rest on this width; if it changes, they have to
  // be worked out again.
  EXPECT_EQ(Bars(Digits(10)).size(), 78u);
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.name);
    const std::string printed = PrintToMemory(*c.profile, c.text, c.count);
    EXPECT_EQ(printed, c.expected);
    for (std::size_t i = 0; i < printed.size(); ++i) {
      if (printed[i] == '\r') {
        // A CR as the very last byte fails here too: indexing a string at its size gives a zero
        // byte, not an overrun.
        ASSERT_EQ(printed[i + 1], '\n') << "CR at " << i;
      }
    }
  }
}

TEST(PrintBarCodeTest, BlankCountRoundsHalvesToEven) {
  const std::pair<float, std::size_t> counts[] = {{0.5f, 0}, {0.6f, 1}, {1.5f, 2}, {2.5f, 2}, {0.1f, 0}};
  for (const auto& [count, blanks] : counts) {
    const std::string printed = PrintToMemory(kIbmEpsonProfile, "A", count);
    // The tail is a line feed, the blanks, 0x12, *A* and CR LF, which is 7 bytes plus the blanks.
    // Starting at the line feed proves that there are no more blanks than expected, as well as no
    // fewer.
    EXPECT_EQ(printed.substr(printed.size() - 7 - blanks), "\n" + Blanks(blanks) + "\x12*A*\r\n") << count;
  }
  // Larger counts print exactly as the whole count they round to.
  const std::pair<float, float> rounded[] = {{-0.5f, 0},  {3.5f, 4},   {10.5f, 10},    {11.5f, 12},      {97.5f, 98},
                                             {98.5f, 98}, {99.4f, 99}, {1e30f, 32767}, {32767.4f, 32767}};
  // -0.5 rounds to zero and so still prints, and counts too large for 16 bits are held at 32767
  // instead of failing.
  for (const auto& [count, whole] : rounded) {
    SCOPED_TRACE(count);
    EXPECT_EQ(PrintToMemory(kHpLaserJetProfile, "A", count), PrintToMemory(kHpLaserJetProfile, "A", whole));
  }
}

TEST(PrintBarCodeTest, NegativeCountStopsAfterTheResetLine) {
  // -0.6 rounds to -1; NaN and counts beyond 16 bits cannot come from the
  // command line, but must not slip through as a huge blank count.
  for (const float count : {-3.0f, -9.0f, -0.6f, std::nanf(""), -1e30f}) {
    SCOPED_TRACE(count);
    MemoryPrinter printer;
    PrinterChannel channel{SinkFor(printer)};
    const BarCode code = BuildBarString("A");
    const Result<> printed = PrintBarCode(channel, kIbmEpsonProfile, code.barString, code.codeText, count);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.Failure().number, kIllegalFunctionCall);
    EXPECT_EQ(printed.Failure().step, kStepBlankCount);
    // The reset line has already gone out, in a single write, when the count is refused. Checking
    // the count earlier would change what the printer receives.
    EXPECT_EQ(printer.bytes, kEpsonResetLine);
    EXPECT_EQ(printer.writes, 1);
    // The print-out in memory gives the same error, not bytes of its own.
    const Result<std::string> bytes = PrintedBytes(kIbmEpsonProfile, code.barString, code.codeText, count);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.Failure().number, kIllegalFunctionCall);
    EXPECT_EQ(bytes.Failure().step, kStepBlankCount);
  }
}

// The end of a job that went well: the printer is asked once whether it has
// taken everything, and its answer is the run's.
TEST(PrinterChannelTest, FinishAsksThePrinterOnce) {
  for (const int answer : {0, static_cast<int>(kDeviceUnavailable)}) {
    MemoryPrinter printer;
    printer.finishError = answer;
    PrinterChannel channel{SinkFor(printer)};
    const BarCode code = BuildBarString("A");
    ASSERT_TRUE(PrintBarCode(channel, kIbmEpsonProfile, code.barString, code.codeText, 1));
    const Result<> finished = FinishPrinterChannel(channel);
    EXPECT_EQ(!finished.Ok(), answer != 0);
    if (!finished) {
      EXPECT_EQ(finished.Failure().number, answer);
      EXPECT_EQ(finished.Failure().step, kStepFinishPrinter);
    }
    // Closing and finishing again after a finish must both do nothing, whether the printer's
    // answer was good or bad.
    ClosePrinterChannel(channel);
    EXPECT_TRUE(FinishPrinterChannel(channel));
    EXPECT_EQ(printer.finishes, 1);
    EXPECT_EQ(printer.closes, 0);  // finishing has let go of the port already
  }
  // A channel that never printed has not opened its printer, so finishing it succeeds without
  // asking.
  MemoryPrinter unopened;
  PrinterChannel channel{SinkFor(unopened)};
  EXPECT_TRUE(FinishPrinterChannel(channel));
  EXPECT_EQ(unopened.finishes, 0);
}

TEST(PrintBarCodeTest, PrinterFailuresKeepTheBytesBeforeAndStop) {
  const BarCode code = BuildBarString("HELLO");
  // The cuts fall before the first byte, between CR and LF, inside the first escape sequence
  // (after "\r\n\x1B(") and within the first bar row.
  for (const std::size_t failAt : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{40}}) {
    MemoryPrinter printer;
    printer.failAt = failAt;
    printer.writeError = kOutOfPaper;
    PrinterChannel channel{SinkFor(printer)};
    const Result<> printed = PrintBarCode(channel, kHpLaserJetProfile, code.barString, code.codeText, 1);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.Failure().number, kOutOfPaper);
    EXPECT_EQ(printed.Failure().step, kStepWritePrinter);
    // What arrived is exactly the start of the undisturbed print-out: nothing is sent again, and
    // nothing follows the failure.
    EXPECT_EQ(printer.bytes, PrintToMemory(kHpLaserJetProfile, "HELLO", 1).substr(0, failAt));
    ClosePrinterChannel(channel);
    // A failed write leaves the port open, so the caller still has to close the channel.
    EXPECT_EQ(printer.closes, 1);
  }
}

TEST(PrintBarCodeTest, UnopenablePrinterGetsNothing) {
  MemoryPrinter printer;
  printer.openError = kDeviceUnavailable;
  PrinterChannel channel{SinkFor(printer)};
  // The printer is opened by the print call and not when the channel is made, so the open error
  // comes back from here.
  const Result<> printed = PrintBarCode(channel, kIbmEpsonProfile, "", "**", 1);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.Failure().number, kDeviceUnavailable);
  EXPECT_EQ(printed.Failure().step, kStepOpenPrinter);
  EXPECT_EQ(printer.writes, 0);
  ClosePrinterChannel(channel);
  // An open that failed leaves nothing to close.
  EXPECT_EQ(printer.closes, 0);
  EXPECT_TRUE(printer.bytes.empty());
}

TEST(PrinterChannelTest, ColumnRules) {
  PrintOut out;
  PrintItem(out, "AB\x1B\x0F");
  EXPECT_EQ(out.column, 2);
  SendPrinterByte(out, 8);
  EXPECT_EQ(out.column, 1);
  // Backspace takes one column back but stops at 0: from column 1, the second of these two changes
  // nothing.
  SendPrinterByte(out, 8);
  SendPrinterByte(out, 8);
  EXPECT_EQ(out.column, 0);
  PrintItem(out, Blanks(79));
  EXPECT_EQ(out.column, 79);
  // Control bytes never wrap, but they count toward an item's length.
  PrintItem(out, "\x1B");
  EXPECT_EQ(out.column, 79);
  // One control byte at column 79 made 80 and still fitted; two make 81, so a line end goes out
  // first, although neither byte would move the column.
  PrintItem(out, "\x1B\x1B");
  EXPECT_EQ(out.bytes, "AB\x1B\x0F\b\b\b" + Blanks(79) + "\x1B\r\n\x1B\x1B");
}

std::string PrintTallToMemory(const PrinterProfile& profile, const std::string& text, float count) {
  return PrintToMemory(profile, text, count, true);
}

// A tall label: the reset line, its rows at the tall pitch and spacing,
// 6 lpi again after the last row, and the text line at the normal pitch.
TEST(TallPrintOutTest, BytesOfTallLabels) {
  const std::string gA = Bars("A"), gHello = Bars("HELLO");
  // ESC &l3.136C sets the row spacing in 1/48 inch, about 0.065 inch, so the four rows overlap or
  // touch instead of standing a text line apart.
  const std::string hpA = kHpResetLine + "\x1B(s25H \x1B&l3.136C" + gA + kCrLf + " " + gA + kCrLf + " " + gA + kCrLf +
                          " " + gA + "\x1B&l6D" + kCrLf + " " + kHpReset + "*A*" + kCrLf;
  EXPECT_EQ(PrintTallToMemory(kHpLaserJetProfile, "A", 1), hpA);
  std::string epsonHello = kEpsonResetLine +
                           "\x1B\x0F \x1B"
                           "0" +
                           gHello + kCrLf;
  // HELLO takes four rows on Epson. The first carries ESC 0 and the last ESC 2, so only the two
  // between are alike.
  for (int row = 2; row <= 3; ++row) epsonHello += " " + gHello + kCrLf;
  epsonHello += " " + gHello +
                "\x1B"
                "2" +
                kCrLf + " \x12*HELLO*" + kCrLf;
  EXPECT_EQ(PrintTallToMemory(kIbmEpsonProfile, "HELLO", 1), epsonHello);
  // The print-out through the channel is the same.
  MemoryPrinter printer;
  PrinterChannel channel{SinkFor(printer)};
  const BarCode code = BuildBarString("A");
  EXPECT_TRUE(PrintBarCode(channel, kHpLaserJetProfile, code.barString, code.codeText, 1, true));
  EXPECT_EQ(printer.bytes, hpA);
}

// As many rows as bars max(0.25 in, 15 % of the symbol's length) tall
// need, and not one more: the first row is a glyph tall, each further one
// adds a row spacing.
TEST(TallPrintOutTest, RowsAsTheHeightNeeds) {
  // The text's length, without the start and stop characters, and the rows expected for each
  // printer.
  struct Row {
    std::size_t length;
    int epson, hp;
  };
  // clang-format off
  const Row rows[] = {
      {0, 2, 4}, {1, 2, 4}, {2, 2, 4}, {3, 3, 4}, {5, 4, 5}, {7, 5, 6}, {9, 5, 7}, {10, 6, 8}, {12, 7, 9},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    const std::string bars = Bars(std::string(row.length, '0'));
    EXPECT_EQ(TallRowCount(kIbmEpsonTall, bars), row.epson);
    EXPECT_EQ(TallRowCount(kHpLaserJetTall, bars), row.hp);
  }
  for (const TallProfile* tall : {&kIbmEpsonTall, &kHpLaserJetTall}) {
    for (std::size_t length = 0; length <= 12; ++length) {
      SCOPED_TRACE(length);
      // 13 modules a character with its gap, less the last gap.
      const double symbolLength = (13.0 * static_cast<double>(length + 2) - 1) * tall->module;
      // The symbol length counts two characters more than the text, for start and stop: five
      // characters give 13 * 7 - 1 = 90 modules.
      const double least = std::max(0.25, 0.15 * symbolLength);
      const int rows = TallRowCount(*tall, Bars(std::string(length, '0')));
      const auto height = [tall](int n) { return tall->glyphHeight + (n - 1) * tall->rowAdvance; };
      // The margin only absorbs floating-point rounding. The next check takes one row away and
      // must fall short, so a count that is merely generous fails as well.
      EXPECT_GE(height(rows), least - 1e-9);
      EXPECT_LT(height(rows - 1), least);
    }
  }
}

// The blanks in front: the count asked for, but never fewer than leave
// 10 X of white: on Epson one blank more than column 0's margin gives.
TEST(TallPrintOutTest, LeastBlanksForTheQuietZone) {
  // Count asked for, then the blanks on Epson and on HP. 0.5 rounds to 0, which Epson raises to 1
  // and HP keeps; -1 is not raised, so the minimum cannot hide a negative count.
  const std::tuple<float, std::int16_t, std::int16_t> counts[] = {
      {0.5f, 1, 0}, {0.4f, 1, 0}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}, {-1, -1, -1},
  };
  for (const auto& [count, epson, hp] : counts) {
    EXPECT_EQ(TallBlankCount(kIbmEpsonTall, count), epson) << count;
    EXPECT_EQ(TallBlankCount(kHpLaserJetTall, count), hp) << count;
  }
  const std::string printed = PrintTallToMemory(kIbmEpsonProfile, "A", 0.5f);
  // The last 8 bytes hold one blank, where a normal label with the same count of 0.5 has none: the
  // minimum applies to the text line too.
  EXPECT_EQ(printed.substr(printed.size() - 8), "\n \x12*A*\r\n");
  // A negative count is the original's error, tall or not.
  MemoryPrinter printer;
  PrinterChannel channel{SinkFor(printer)};
  const BarCode code = BuildBarString("A");
  const Result<> negative = PrintBarCode(channel, kIbmEpsonProfile, code.barString, code.codeText, -1, true);
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.Failure().number, kIllegalFunctionCall);
}

}  // namespace
}  // namespace lumvar
