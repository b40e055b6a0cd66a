// Fuzzes the whole pipeline: arbitrary bytes as the command tail, through
// the reader, the bar-string builder and the print-out into memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "barcode/bar_string.h"
#include "barcode/glyph_table.h"
#include "printer/print_out.h"
#include "printer/printer_profile.h"

namespace lumvar {
namespace {

// Aborts instead of returning a failure, so the fuzzer treats the input as a crash; unlike assert,
// this also holds in builds with NDEBUG.
void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "pipeline fuzzer: %s\n", what);
  std::abort();
}

// The bytes stay here even when printing fails part way, and errorNumber stays 0 when no step
// fails.
struct PipelineOutcome {
  std::string printerBytes;
  int errorNumber = 0;
  bool opened = false;
};

bool InGlyphTable(char c) {
  for (const GlyphEntry& entry : BuildGlyphTable())
    if (entry.character == c) return true;
  return false;
}

// A character outside the table adds no glyphs but still counts as a position: seven characters,
// one of them unknown, need 6 * 6 + 7 / 2 = 39 glyphs.
void CheckBarString(const BarCode& code) {
  std::size_t matched = 0;
  for (const char c : code.codeText) matched += InGlyphTable(c) ? 1 : 0;
  const std::size_t positions = code.codeText.size();
  Require(code.barString.size() == 6 * matched + positions / 2, "bar string has 6M + floor(L/2) glyphs");
  for (const char g : code.barString) {
    const auto glyph = static_cast<unsigned char>(g);
    Require(glyph == kFullBlock || glyph == kLeftHalf || glyph == kRightHalf || glyph == kBlank,
            "bar string holds only the four glyph bytes");
  }
}

// The channel's line rules, read back from what it sent: every CR is
// followed by LF, and the 80th counted byte of a line ends it.
void CheckLineRules(const std::string& bytes) {
  int column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Taken as unsigned, since a byte above 127 would be negative in a signed char and escape the
    // count below.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r') {
      Require(i + 1 < bytes.size() && bytes[i + 1] == '\n', "every CR is followed by LF");
      column = 0;
      ++i;
    } else if (byte >= 32) {
      // The byte is counted before the test, so the one that brings the count to kLineWidth must
      // have CR LF right behind it. If it is the last byte of all, compare sees an empty rest and
      // the check fails.
      Require(++column < kLineWidth || bytes.compare(i + 1, 2, "\r\n") == 0, "the 80th counted byte ends the line");
    } else if (byte == 8 && column > 0) {
      // A backspace takes back one counted byte but never goes below the line's start; control
      // bytes other than CR and backspace leave the count alone.
      --column;
    }
  }
}

PipelineOutcome RunPipeline(const std::string& commandTail) {
  PipelineOutcome outcome;
  const CommandLineResult read = ReadCommandLine(commandTail);
  if (!read) {
    outcome.errorNumber = read.Failure().number;
    return outcome;
  }
  // Reading succeeded but gave no job, so the outcome stays empty with error number 0.
  if (!*read) return outcome;
  JobSettings settings = **read;
  if (settings.positionCount == 0) settings.positionCount = 1;
  const BarCode code = BuildBarString(settings.text);
  CheckBarString(code);

  PrinterChannel channel;
  // Both sink functions write into outcome by reference and always succeed, so an error number
  // from PrintBarCode is not a sink failure.
  channel.sink.open = [&] {
    outcome.opened = true;
    return Result<>();
  };
  channel.sink.write = [&](std::string_view bytes) {
    outcome.printerBytes.append(bytes);
    return Result<>();
  };
  const Result<> printed =
      PrintBarCode(channel, SelectPrinterProfile(settings.hp), code.barString, code.codeText, settings.positionCount);
  if (!printed) outcome.errorNumber = printed.Failure().number;
  // Runs after a failed print too, so the bytes sent before the failure must also keep the rules.
  CheckLineRules(outcome.printerBytes);
  return outcome;
}

}  // namespace
}  // namespace lumvar

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using lumvar::Require;
  const std::string tail = lumvar::FetchCommandTail(std::string(reinterpret_cast<const char*>(data), size));
  const lumvar::PipelineOutcome first = lumvar::RunPipeline(tail);
  if (first.errorNumber == lumvar::kTypeMismatch)
    Require(!first.opened && first.printerBytes.empty(), "a type mismatch never reaches the printer");
  // A second run in the same process shows up state that the first one left behind.
  const lumvar::PipelineOutcome second = lumvar::RunPipeline(tail);
  Require(first.printerBytes == second.printerBytes && first.errorNumber == second.errorNumber,
          "the same input gives the same bytes");
  return 0;
}
