// A printer in memory for the print-out's tests.
#pragma once

#include <optional>
#include <string>

#include "barcode/bar_string.h"
#include "printer/epson.h"
#include "printer/laserjet.h"
#include "printer/print_out.h"

namespace lumvar::testing {

struct MemoryPrinter {
  std::string bytes;
  int opens = 0;
  int closes = 0;
  int openError = 0;                  // answer of open, 0 = accepted
  std::optional<std::size_t> failAt;  // refuse the byte with this index
  int writeError = 0;
  int finishes = 0;
  int finishError = 0;
};

inline PrinterSink SinkFor(MemoryPrinter& printer) {
  return {
      [&printer] {
        ++printer.opens;
        return printer.openError;
      },
      [&printer](unsigned char byte) {
        if (printer.failAt && printer.bytes.size() == *printer.failAt) return printer.writeError;
        printer.bytes.push_back(static_cast<char>(byte));
        return 0;
      },
      [&printer] {
        ++printer.finishes;
        return printer.finishError;
      },
      [&printer] { ++printer.closes; },
  };
}

// What the print-out sends for a text at position 1: the bytes the printer
// must receive.
inline std::string ExpectedStream(const std::string& text, bool hp) {
  MemoryPrinter printer;
  PrinterChannel channel{SinkFor(printer)};
  const BarCode code = BuildBarString(text);
  PrintBarCode(channel, hp ? kHpLaserJetProfile : kIbmEpsonProfile, code.barString, code.codeText, 1);
  return printer.bytes;
}

}  // namespace lumvar::testing
