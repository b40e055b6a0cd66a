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

void SendCrLf(PrintOut& out) {
  out.column = 0;
  out.bytes.append(kLineEnd);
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

void SendPrinterByte(PrintOut& out, unsigned char byte) {
  if (byte == static_cast<unsigned char>(kCarriageReturn)) return SendCrLf(out);
  out.bytes.push_back(static_cast<char>(byte));
  if (byte >= 32) {
    if (++out.column == kLineWidth) SendCrLf(out);
  } else if (byte == kBackspace && out.column > 0) {
    --out.column;
  }
}

namespace {

// CR LF, column 0.
void EndPrinterLine(PrintOut& out) { SendPrinterByte(out, static_cast<unsigned char>(kCarriageReturn)); }

template <typename Lines>
void PrintLines(PrintOut& out, const Lines& lines) {
  for (const PrinterLine& line : lines) {
    for (const std::string& item : line) PrintItem(out, item);
    EndPrinterLine(out);
  }
}

}  // namespace

void PrintItem(PrintOut& out, std::string_view item) {
  if (out.column != 0 && item.size() > static_cast<std::size_t>(kLineWidth - out.column)) EndPrinterLine(out);
  for (const char c : item) SendPrinterByte(out, static_cast<unsigned char>(c));
}

Result<> SendToPrinter(PrinterChannel& channel, std::string_view bytes) {
  if (bytes.empty()) return {};
  if (!channel.open) {
    if (Result<> opened = channel.sink.open(); !opened) return opened;
    channel.open = true;
  }
  return channel.sink.write(bytes);
}

Result<> FinishPrinterChannel(PrinterChannel& channel) {
  if (!channel.open) return {};
  channel.open = false;
  if (!channel.sink.finish) return {};
  return channel.sink.finish();
}

void ClosePrinterChannel(PrinterChannel& channel) {
  if (!channel.open) return;
  channel.open = false;
  if (channel.sink.close) channel.sink.close();
}

PrinterLine ResetLine(const PrinterProfile& profile) {
  return LabelPrinterLines(ShapeOfLabel(profile, {}, false), {}, {}, {})[0];
}

std::array<PrinterLine, 4> FourPrinterLines(const PrinterProfile& profile, std::string_view blanks,
                                            std::string_view barString, std::string_view codeText) {
  std::vector<PrinterLine> lines =
      LabelPrinterLines(ShapeOfLabel(profile, barString, false), blanks, barString, codeText);
  return {std::move(lines[0]), std::move(lines[1]), std::move(lines[2]), std::move(lines[3])};
}

namespace {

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

std::string BytesWithoutLineBreaks(const std::vector<PrinterLine>& lines) {
  std::string bytes;
  for (const PrinterLine& line : lines) {
    for (const std::string& item : line)
      for (const char c : item) bytes.append(c == kCarriageReturn ? kLineEnd : std::string_view(&c, 1));
    bytes.append(kLineEnd);
  }
  return bytes;
}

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

Result<std::int16_t> BlankCountOfLabel(const PrinterProfile& profile, float positionCount, bool tall) {
  const std::int16_t count = tall ? TallBlankCount(*profile.tall, positionCount) : BlankCount(positionCount);
  if (count < 0) return RunError{kIllegalFunctionCall, kBlockPrintOut, kStepBlankCount};
  return count;
}

Result<std::string> PrintedBytes(const PrinterProfile& profile, std::string_view barString, std::string_view codeText,
                                 float positionCount, bool tall) {
  const Result<std::int16_t> blankCount = BlankCountOfLabel(profile, positionCount, tall);
  if (!blankCount) return blankCount.Failure();
  const std::string blanks(static_cast<std::size_t>(*blankCount), ' ');
  PrintOut out;
  PrintLines(out, LabelPrinterLines(ShapeOfLabel(profile, barString, tall), blanks, barString, codeText));
  return out.bytes;
}

Result<> PrintBarCode(PrinterChannel& channel, const PrinterProfile& profile, std::string_view barString,
                      std::string_view codeText, float positionCount, bool tall) {
  const Result<std::string> label = PrintedBytes(profile, barString, codeText, positionCount, tall);
  if (label) return SendToPrinter(channel, *label);
  // The reset line goes first, as the count is only read after it.
  PrintOut resetLine;
  PrintLines(resetLine, std::array<PrinterLine, 1>{ResetLine(profile)});
  if (Result<> sent = SendToPrinter(channel, resetLine.bytes); !sent) return sent;
  return label.Failure();
}

}  // namespace lumvar
