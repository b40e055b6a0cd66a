// The four printer lines and the channel that carries them to the printer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "printer/printer_profile.h"

namespace lumvar {

inline constexpr int kLineWidth = 80;

// Where the channel's bytes go: the printer port in a run, memory in tests.
// Each call answers 0, or the error number of a printer failure.
struct PrinterSink {
  std::function<int()> open;
  std::function<int(unsigned char)> write;
  std::function<int()> finish;  // the job went well: wait until it is all taken
  std::function<void()> close;
};

struct PrinterChannel {
  PrinterSink sink;
  bool open = false;
  int column = 0;  // counted bytes since the last CR, 0 to 79 between bytes
};

using PrintResult = std::optional<RunError>;

// The position count rounded to the nearest integer, halves to even.
std::int16_t BlankCount(float positionCount);

// Applies the CR rule (LF after every CR) and the wrap after the 80th
// counted byte; opens the channel on the first byte.
PrintResult SendPrinterByte(PrinterChannel& channel, unsigned char byte);

// Ends the current line first when the item would not fit in what is left.
PrintResult PrintItem(PrinterChannel& channel, std::string_view item);

// Sends nothing; makes sure the printer has taken every byte sent, and closes
// the port.
PrintResult FinishPrinterChannel(PrinterChannel& channel);

// Sends nothing; closes the port if it was opened, without waiting.
void ClosePrinterChannel(PrinterChannel& channel);

// A printer line: its items, then a line end.
using PrinterLine = std::vector<std::string>;

// The four printer lines: the reset line, the two bar rows and the text
// line, with these blanks in front of the bar code.
std::array<PrinterLine, 4> FourPrinterLines(const PrinterProfile& profile, std::string_view blanks,
                                            std::string_view barString, std::string_view codeText);

// The lines as the printer would get them with no line width: the items,
// each CR followed by LF, and a CR LF after each line.
std::string BytesWithoutLineBreaks(const std::array<PrinterLine, 4>& lines);
std::string BytesWithoutLineBreaks(const std::vector<PrinterLine>& lines);

// How many bar rows a tall label of this bar string prints: enough for
// bars max(0.25 in, 15 % of the symbol's length) tall.
int TallRowCount(const TallProfile& tall, std::string_view barString);

// The blanks in front of a tall label's bars: never fewer than leave its
// left quiet zone.
std::int16_t TallBlankCount(const TallProfile& tall, float positionCount);

// The printer lines of a tall label: the reset line, its bar rows at the
// tall pitch, and the text line at the normal pitch.
std::vector<PrinterLine> TallPrinterLines(const PrinterProfile& profile, std::string_view blanks,
                                          std::string_view barString, std::string_view codeText);

// positionCount is not 0: the driver has already defaulted it. A tall label
// prints with the profile's tall rows.
PrintResult PrintBarCode(PrinterChannel& channel, const PrinterProfile& profile, std::string_view barString,
                         std::string_view codeText, float positionCount, bool tall = false);

// The bytes that PrintBarCode sends to a printer that takes them all (for
// a negative count, the reset line alone).
std::string PrintedBytes(const PrinterProfile& profile, std::string_view barString, std::string_view codeText,
                         float positionCount, bool tall = false);

}  // namespace lumvar
