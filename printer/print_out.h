// The four printer lines and the channel that carries them to the printer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "printer/printer_profile.h"

namespace lumvar {

inline constexpr int kLineWidth = 80;

// Where the channel's bytes go: the printer port in a run, memory in tests.
// Each call answers as the printer did.
struct PrinterSink {
  std::function<Result<>()> open;
  std::function<Result<>(std::string_view)> write;
  std::function<Result<>()> finish;  // the job went well: wait until it is all taken
  std::function<void()> close;
};

// The one way to the printer, for a single run and a list alike: a label
// is made in memory first, then handed over whole.
struct PrinterChannel {
  PrinterSink sink;
  bool open = false;
};

// Opens the channel when its first byte is due, then hands the printer the
// bytes in one write.
Result<> SendToPrinter(PrinterChannel& channel, std::string_view bytes);

// Sends nothing; makes sure the printer has taken every byte sent. The
// channel is closed either way; after a failure the sink decides what
// becomes of the port.
Result<> FinishPrinterChannel(PrinterChannel& channel);

// Sends nothing; closes the port if it was opened, without waiting.
void ClosePrinterChannel(PrinterChannel& channel);

// The bytes of a print-out as the channel's line rules make them: the CR
// rule (LF after every CR) and the wrap after the 80th counted byte.
struct PrintOut {
  std::string bytes;
  int column = 0;  // counted bytes since the last CR, 0 to 79 between bytes
};

// The position count rounded to the nearest integer, halves to even.
std::int16_t BlankCount(float positionCount);

void SendPrinterByte(PrintOut& out, unsigned char byte);

// Ends the current line first when the item would not fit in what is left.
void PrintItem(PrintOut& out, std::string_view item);

// A printer line: its items, then a line end.
using PrinterLine = std::vector<std::string>;

// The first printer line of every label: a line end, then the reset.
PrinterLine ResetLine(const PrinterProfile& profile);

// The four printer lines: the reset line, the two bar rows and the text
// line, with these blanks in front of the bar code.
std::array<PrinterLine, 4> FourPrinterLines(const PrinterProfile& profile, std::string_view blanks,
                                            std::string_view barString, std::string_view codeText);

// The lines as the printer would get them with no line width: the items,
// each CR followed by LF, and a CR LF after each line.
std::string BytesWithoutLineBreaks(const std::vector<PrinterLine>& lines);

// How many bar rows a tall label of this bar string prints: enough for
// bars max(0.25 in, 15 % of the symbol's length) tall.
int TallRowCount(const TallProfile& tall, std::string_view barString);

// The blanks in front of a tall label's bars: never fewer than leave its
// left quiet zone.
std::int16_t TallBlankCount(const TallProfile& tall, float positionCount);

// The blanks in front of a label's bars (of a tall one: never fewer than
// leave its left quiet zone); "Illegal function call" for a negative count.
Result<std::int16_t> BlankCountOfLabel(const PrinterProfile& profile, float positionCount, bool tall = false);

// The bytes of a label as the channel's line rules make them, from the
// start of a printer line; the failure of BlankCountOfLabel.
Result<std::string> PrintedBytes(const PrinterProfile& profile, std::string_view barString, std::string_view codeText,
                                 float positionCount, bool tall = false);

// Sends the label through the channel. positionCount is not 0: the driver
// has already defaulted it. A negative count sends the reset line alone,
// then fails. A tall label prints with the profile's tall rows.
Result<> PrintBarCode(PrinterChannel& channel, const PrinterProfile& profile, std::string_view barString,
                      std::string_view codeText, float positionCount, bool tall = false);

}  // namespace lumvar
