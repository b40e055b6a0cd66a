#include "printer/print_out.h"

#include "base/same_place.h"

#include "base/line_end.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "barcode/glyph_table.h"
#include "printer/label_shape.h"

namespace lumvar {
namespace {

constexpr unsigned char kBackspace = 8;

PrintResult WriteRaw(PrinterChannel& channel, unsigned char byte) {
  if (const int number = channel.sink.write(byte)) return RunError{number, kBlockPrintOut, kStepWritePrinter};
  return std::nullopt;
}

PrintResult SendCrLf(PrinterChannel& channel) {
  channel.column = 0;
  for (const char c : kLineEnd)
    if (PrintResult error = WriteRaw(channel, static_cast<unsigned char>(c))) return error;
  return std::nullopt;
}

}  // namespace

// Rounded to the nearest integer, halves to even. Counts beyond 16 bits
// cannot come from the command line; they are held at the nearer end, and
// NaN counts as negative.
std::int16_t BlankCount(float positionCount) {
  if (!(positionCount > -32768.5f)) return INT16_MIN;
  if (!(positionCount < 32767.5f)) return INT16_MAX;
  // By hand rather than through the maths library, which would be one more
  // library to load at every start. The fraction is exact at these sizes.
  int whole = static_cast<int>(positionCount);
  const float fraction = positionCount - static_cast<float>(whole);
  if (fraction > 0.5f || (fraction == 0.5f && whole % 2 != 0)) ++whole;
  if (fraction < -0.5f || (fraction == -0.5f && whole % 2 != 0)) --whole;
  return static_cast<std::int16_t>(whole);
}

PrintResult SendPrinterByte(PrinterChannel& channel, unsigned char byte) {
  if (!channel.open) {
    if (const int number = channel.sink.open()) return RunError{number, kBlockPrintOut, kStepOpenPrinter};
    channel.open = true;
  }
  if (byte == static_cast<unsigned char>(kCarriageReturn)) return SendCrLf(channel);
  if (PrintResult error = WriteRaw(channel, byte)) return error;
  if (byte >= 32) {
    if (++channel.column == kLineWidth) return SendCrLf(channel);
  } else if (byte == kBackspace && channel.column > 0) {
    --channel.column;
  }
  return std::nullopt;
}

namespace {

// CR LF, column 0.
PrintResult EndPrinterLine(PrinterChannel& channel) {
  return SendPrinterByte(channel, static_cast<unsigned char>(kCarriageReturn));
}

}  // namespace

PrintResult PrintItem(PrinterChannel& channel, std::string_view item) {
  if (channel.column != 0 && item.size() > static_cast<std::size_t>(kLineWidth - channel.column)) {
    if (PrintResult error = EndPrinterLine(channel)) return error;
  }
  for (const char c : item)
    if (PrintResult error = SendPrinterByte(channel, static_cast<unsigned char>(c))) return error;
  return std::nullopt;
}

PrintResult FinishPrinterChannel(PrinterChannel& channel) {
  if (!channel.open) return std::nullopt;
  channel.open = false;
  if (const int number = channel.sink.finish ? channel.sink.finish() : 0)
    return RunError{number, kBlockPrintOut, kStepFinishPrinter};
  return std::nullopt;
}

void ClosePrinterChannel(PrinterChannel& channel) {
  if (!channel.open) return;
  channel.open = false;
  if (channel.sink.close) channel.sink.close();
}

std::array<PrinterLine, 4> FourPrinterLines(const PrinterProfile& profile, std::string_view blanks,
                                            std::string_view barString, std::string_view codeText) {
  std::vector<PrinterLine> lines =
      LabelPrinterLines(ShapeOfLabel(profile, barString, false), blanks, barString, codeText);
  return {std::move(lines[0]), std::move(lines[1]), std::move(lines[2]), std::move(lines[3])};
}

namespace {

template <typename Lines>
std::string LinesWithoutLineBreaks(const Lines& lines) {
  std::string bytes;
  for (const PrinterLine& line : lines) {
    for (const std::string& item : line)
      for (const char c : item) bytes.append(c == kCarriageReturn ? kLineEnd : std::string_view(&c, 1));
    bytes.append(kLineEnd);
  }
  return bytes;
}

// The recommended height of the bars: at least 1/4 in, and at least this
// share of the symbol's length.
constexpr double kLeastBarHeight = 0.25, kLeastHeightOfLength = 0.15;

// Modules from the first bar to the last: each glyph draws two, and the
// last glyph of a symbol ends with a bar.
double SymbolModules(std::string_view barString) {
  const std::size_t last = barString.find_last_not_of(static_cast<char>(kBlank));
  if (last == std::string_view::npos) return 0;
  const bool endsHalfway = static_cast<unsigned char>(barString[last]) == kLeftHalf;
  return 2.0 * static_cast<double>(last + 1) - (endsHalfway ? 1 : 0);
}

}  // namespace

std::string BytesWithoutLineBreaks(const std::array<PrinterLine, 4>& lines) { return LinesWithoutLineBreaks(lines); }
std::string BytesWithoutLineBreaks(const std::vector<PrinterLine>& lines) { return LinesWithoutLineBreaks(lines); }

int TallRowCount(const TallProfile& tall, std::string_view barString) {
  const double height =
      std::max(kLeastBarHeight, kLeastHeightOfLength * tall.module * SymbolModules(barString)) - kSamePlace;
  // The first row's glyphs, then a row spacing for each row after it.
  int rows = 1;
  while (tall.glyphHeight + (rows - 1) * tall.rowAdvance < height) ++rows;
  return rows;
}

std::int16_t TallBlankCount(const TallProfile& tall, float positionCount) {
  const std::int16_t count = BlankCount(positionCount);
  return count < 0 ? count : std::max<std::int16_t>(count, static_cast<std::int16_t>(tall.leastBlanks));
}

std::vector<PrinterLine> TallPrinterLines(const PrinterProfile& profile, std::string_view blanks,
                                          std::string_view barString, std::string_view codeText) {
  return LabelPrinterLines(ShapeOfLabel(profile, barString, true), blanks, barString, codeText);
}

PrintResult PrintBarCode(PrinterChannel& channel, const PrinterProfile& profile, std::string_view barString,
                         std::string_view codeText, float positionCount, bool tall) {
  const PrinterLine resetLine = FourPrinterLines(profile, {}, barString, codeText)[0];
  if (PrintResult e = PrintItem(channel, resetLine[0])) return e;
  if (PrintResult e = EndPrinterLine(channel)) return e;

  const std::int16_t blankCount = tall ? TallBlankCount(*profile.tall, positionCount) : BlankCount(positionCount);
  if (blankCount < 0) return RunError{kIllegalFunctionCall, kBlockPrintOut, kStepBlankCount};
  const std::string blanks(static_cast<std::size_t>(blankCount), ' ');
  const std::array<PrinterLine, 4> four = FourPrinterLines(profile, blanks, barString, codeText);
  const std::vector<PrinterLine> lines = tall ? TallPrinterLines(profile, blanks, barString, codeText)
                                              : std::vector<PrinterLine>(four.begin(), four.end());
  for (std::size_t line = 1; line < lines.size(); ++line) {
    for (const std::string& item : lines[line])
      if (PrintResult e = PrintItem(channel, item)) return e;
    if (PrintResult e = EndPrinterLine(channel)) return e;
  }
  return std::nullopt;
}

std::string PrintedBytes(const PrinterProfile& profile, std::string_view barString, std::string_view codeText,
                         float positionCount, bool tall) {
  std::string bytes;
  PrinterChannel channel;
  channel.sink.open = [] { return 0; };
  channel.sink.write = [&bytes](unsigned char byte) {
    bytes.push_back(static_cast<char>(byte));
    return 0;
  };
  (void)PrintBarCode(channel, profile, barString, codeText, positionCount, tall);
  return bytes;
}

}  // namespace lumvar
