// A printer in memory, on the channel that a run prints through: the one
// way for the tests to print a label to memory.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "barcode/bar_string.h"
#include "printer/epson.h"
#include "printer/laserjet.h"
#include "printer/print_out.h"
#include "printer/printer_family.h"

namespace lumvar::testing {

struct MemoryPrinter {
  std::string bytes;
  int opens = 0;
  int writes = 0;  // the writes that the channel handed it
  int closes = 0;
  int openError = 0;                  // answer of open, 0 = accepted
  std::optional<std::size_t> failAt;  // refuse the byte with this index
  int writeError = 0;
  int finishes = 0;
  int finishError = 0;
};

// The printer's answers as the printer port gives them: each failure with
// the step it came at.
inline Result<> AnswerAt(int errorNumber, ErrorStep step) {
  if (errorNumber == 0) return {};
  return RunError{errorNumber, kBlockPrintOut, step};
}

// 0, or the error number that a step failed with.
inline int ErrorNumberOf(const Result<>& answer) { return answer ? 0 : answer.Failure().number; }

inline PrinterSink SinkFor(MemoryPrinter& printer) {
  return {
      [&printer] {
        ++printer.opens;
        return AnswerAt(printer.openError, kStepOpenPrinter);
      },
      [&printer](std::string_view bytes) {
        ++printer.writes;
        for (const char c : bytes) {
          if (printer.failAt && printer.bytes.size() == *printer.failAt)
            return AnswerAt(printer.writeError, kStepWritePrinter);
          printer.bytes.push_back(c);
        }
        return Result<>();
      },
      [&printer] {
        ++printer.finishes;
        return AnswerAt(printer.finishError, kStepFinishPrinter);
      },
      [&printer] { ++printer.closes; },
  };
}

// The bytes that the channel sends for a text, plain or tall, to a printer
// that takes them all, in one write.
inline std::string PrintToMemory(const PrinterProfile& profile, const std::string& text, float count = 1,
                                 bool tall = false) {
  MemoryPrinter printer;
  PrinterChannel channel{SinkFor(printer)};
  const BarCode code = BuildBarString(text);
  EXPECT_TRUE(PrintBarCode(channel, profile, code.barString, code.codeText, count, tall));
  ClosePrinterChannel(channel);
  EXPECT_EQ(printer.opens, 1);
  EXPECT_EQ(printer.writes, 1);
  EXPECT_EQ(printer.closes, 1);
  return printer.bytes;
}

// What the print-out sends for a text at position 1: the bytes the printer
// must receive.
inline std::string ExpectedStream(const std::string& text, bool hp) {
  return PrintToMemory(*FactsOf(FamilyOf(hp)).profile, text);
}

}  // namespace lumvar::testing
