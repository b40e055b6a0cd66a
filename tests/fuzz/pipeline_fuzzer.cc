// Fuzzes the whole pipeline: arbitrary bytes as the command tail, through
// the reader, the bar-string builder and the print-out into memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "app/command_line.h"
#include "barcode/bar_string.h"
#include "barcode/glyph_table.h"
#include "printer/print_out.h"
#include "printer/printer_profile.h"

namespace lumvar {
namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "pipeline fuzzer: %s\n", what);
  std::abort();
}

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

PipelineOutcome RunPipeline(const std::string& commandTail) {
  PipelineOutcome outcome;
  const CommandLineResult read = ReadCommandLine(commandTail);
  if (const RunError* error = std::get_if<RunError>(&read)) {
    outcome.errorNumber = error->number;
    return outcome;
  }
  if (std::holds_alternative<NoText>(read)) return outcome;
  JobSettings settings = std::get<JobSettings>(read);
  if (settings.positionCount == 0) settings.positionCount = 1;
  const BarCode code = BuildBarString(settings.text);
  CheckBarString(code);

  PrinterChannel channel;
  channel.sink.open = [&] {
    outcome.opened = true;
    return 0;
  };
  channel.sink.write = [&](unsigned char byte) {
    Require(channel.column >= 0 && channel.column < kLineWidth, "column stays in 0 to 79 between bytes");
    outcome.printerBytes.push_back(static_cast<char>(byte));
    return 0;
  };
  const PrintResult error =
      PrintBarCode(channel, SelectPrinterProfile(settings.hp), code.barString, code.codeText, settings.positionCount);
  Require(channel.column >= 0 && channel.column < kLineWidth, "column stays in 0 to 79 after the last byte");
  if (error) outcome.errorNumber = error->number;
  const std::string& bytes = outcome.printerBytes;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\r') Require(i + 1 < bytes.size() && bytes[i + 1] == '\n', "every CR is followed by LF");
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
  const lumvar::PipelineOutcome second = lumvar::RunPipeline(tail);
  Require(first.printerBytes == second.printerBytes && first.errorNumber == second.errorNumber,
          "the same input gives the same bytes");
  return 0;
}
