#include "printer/print_out.h"

#include "base/line_end.h"

#include <cstdint>
#include <string>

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

std::string Concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string item;
  item.reserve(a.size() + b.size() + c.size());
  item.append(a).append(b).append(c);
  return item;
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
  return {{
      {Concat(std::string_view(&kCarriageReturn, 1), profile.reset)},
      {Concat(profile.condensed, blanks), Concat(profile.eightLpi, barString)},
      {Concat(blanks, barString, profile.sixLpi)},
      {Concat(blanks, profile.reset, codeText)},
  }};
}

std::string BytesWithoutLineBreaks(const std::array<PrinterLine, 4>& lines) {
  std::string bytes;
  for (const PrinterLine& line : lines) {
    for (const std::string& item : line)
      for (const char c : item) bytes.append(c == kCarriageReturn ? kLineEnd : std::string_view(&c, 1));
    bytes.append(kLineEnd);
  }
  return bytes;
}

PrintResult PrintBarCode(PrinterChannel& channel, const PrinterProfile& profile, std::string_view barString,
                         std::string_view codeText, float positionCount) {
  const PrinterLine resetLine = FourPrinterLines(profile, {}, barString, codeText)[0];
  if (PrintResult e = PrintItem(channel, resetLine[0])) return e;
  if (PrintResult e = EndPrinterLine(channel)) return e;

  const std::int16_t blankCount = BlankCount(positionCount);
  if (blankCount < 0) return RunError{kIllegalFunctionCall, kBlockPrintOut, kStepBlankCount};
  const std::string blanks(static_cast<std::size_t>(blankCount), ' ');
  const std::array<PrinterLine, 4> lines = FourPrinterLines(profile, blanks, barString, codeText);
  for (std::size_t line = 1; line < lines.size(); ++line) {
    for (const std::string& item : lines[line])
      if (PrintResult e = PrintItem(channel, item)) return e;
    if (PrintResult e = EndPrinterLine(channel)) return e;
  }
  return std::nullopt;
}

std::string PrintedBytes(const PrinterProfile& profile, std::string_view barString, std::string_view codeText,
                         float positionCount) {
  std::string bytes;
  PrinterChannel channel;
  channel.sink.open = [] { return 0; };
  channel.sink.write = [&bytes](unsigned char byte) {
    bytes.push_back(static_cast<char>(byte));
    return 0;
  };
  (void)PrintBarCode(channel, profile, barString, codeText, positionCount);
  return bytes;
}

}  // namespace lumvar
