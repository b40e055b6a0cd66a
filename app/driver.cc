#include "app/driver.h"

#include <cstdlib>
#include <variant>

#include "app/command_line.h"
#include "app/console_texts.h"

namespace lumvar {
namespace {

PrinterSink PrinterSinkFor(PrinterPort& port) {
  return {
      [&port] { return OpenPrinterPort(port, PrinterPath(), PrinterTimeout()); },
      [&port](unsigned char byte) { return WritePrinterPort(port, byte); },
      [&port] { return FinishPrinterPort(port); },
      [&port] { ClosePrinterPort(port); },
  };
}

}  // namespace

void PrintBanner(const RunState& run) { WriteConsole(run.console, BannerText()); }

void PrintUsage(RunState& run) {
  WriteConsole(run.console, UsageText());
  EndRun(run, false);
}

void ReportError(RunState& run, const RunError& error) {
  WriteConsole(run.console, ErrorReportText(error));
  EndRun(run, true);
}

void EndRun(RunState& run, bool afterErrorReport) {
  ClosePrinterChannel(run.channel);
  if (afterErrorReport && run.console.inputIsConsole && run.console.outputIsConsole) {
    WriteConsole(run.console, kKeyPromptText);
    WaitForKeyPress();
    WriteConsole(run.console, kLineEnd);
  }
  std::exit(0);
}

void RunProgram(int argc, const char* const* argv) {
  RunState run;
  run.console = ProbeConsole();
  PrintBanner(run);

  run.commandTail = FetchCommandTail(FormCommandTail(argc, argv));
  CommandLineResult read = ReadCommandLine(run.commandTail);
  if (const RunError* error = std::get_if<RunError>(&read)) ReportError(run, *error);
  if (std::holds_alternative<NoText>(read)) PrintUsage(run);
  run.settings = std::move(std::get<JobSettings>(read));

  run.profile = &SelectPrinterProfile(run.settings.hp);
  run.barCode = BuildBarString(run.settings.text);
  if (run.settings.positionCount == 0) run.settings.positionCount = 1;

  run.channel.sink = PrinterSinkFor(run.port);
  if (PrintResult error = PrintBarCode(run.channel, *run.profile, run.barCode.barString, run.barCode.codeText,
                                       run.settings.positionCount))
    ReportError(run, *error);
  if (PrintResult error = FinishPrinterChannel(run.channel)) ReportError(run, *error);
  EndRun(run, false);
}

}  // namespace lumvar
