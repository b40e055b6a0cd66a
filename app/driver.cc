#include "app/driver.h"

#include <cstdlib>
#include <variant>

#include "app/command_line.h"
#include "app/console_texts.h"
#include "app/label_list.h"
#include "platform/command_tail.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace lumvar {
namespace {

PrinterAddress PrinterFromEnvironment() {
  const std::optional<std::string> name = ReadEnvironment("LUMVAR_PRINTER");
  return ParsePrinterAddress(name && !IsBlankSetting(*name) ? *name : DefaultPrinterName());
}

// A setting that cannot be read is not silently taken for another.
double TimeoutFromEnvironment() {
  const std::optional<std::string> text = ReadEnvironment("LUMVAR_PRINTER_TIMEOUT");
  if (!text || text->empty()) return kDefaultTimeoutSeconds;
  if (const std::optional<double> seconds = ReadTimeoutSetting(*text)) return *seconds;
  WriteErrorLine(TimeoutWarningText(*text));
  return kDefaultTimeoutSeconds;
}

// --help and --version: the printer is not touched.
[[noreturn]] void AnswerInfoRequest(RunState& run, InfoRequest request) {
  if (request == InfoRequest::kVersion) {
    WriteToConsole(run.console, VersionText());
  } else {
    PrintBanner(run);
    WriteToConsole(run.console, UsageText());
    WriteToConsole(run.console, HelpText(DefaultPrinterName()));
  }
  EndRun(run, false);
}

}  // namespace

PrinterSink PrinterSinkFor(PrinterPort& port) {
  return {
      [&port] { return OpenPrinterPort(port, PrinterFromEnvironment(), TimeoutFromEnvironment()); },
      [&port](unsigned char byte) {
        return WritePrinterPort(port, std::string_view(reinterpret_cast<const char*>(&byte), 1));
      },
      [&port] { return FinishPrinterPort(port); },
      [&port] { ClosePrinterPort(port); },
  };
}

void PrintBanner(const RunState& run) { WriteToConsole(run.console, BannerText()); }

void PrintUsage(RunState& run) {
  WriteToConsole(run.console, UsageText());
  EndRun(run, false);
}

void ReportError(RunState& run, const RunError& error) {
  WriteToConsole(run.console, ErrorReportText(error));
  EndRun(run, true);
}

void EndRun(RunState& run, bool afterErrorReport) {
  ClosePrinterChannel(run.channel);
  if (afterErrorReport && run.console.inputIsConsole && run.console.outputIsConsole) {
    WriteToConsole(run.console, kKeyPromptText);
    WaitForKeyPress();
    WriteToConsole(run.console, kLineEnd);
  }
  std::exit(run.exitStatus);
}

void RunProgram(int argc, const char* const* argv) {
  PrepareProcess();
  RunState run;
  run.console = ProbeConsole();
  if (const InfoRequest request = ReadInfoRequest(InfoWord(argc, argv)); request != InfoRequest::kNone)
    AnswerInfoRequest(run, request);
  if (IsListRequest(FirstWord(argc, argv))) RunLabelList(run, argc, argv);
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
