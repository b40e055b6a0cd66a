#include "app/driver.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "app/command_line.h"
#include "app/console_texts.h"
#include "app/label_list.h"
#include "platform/command_tail.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace lumvar {
PrinterAddress PrinterFromEnvironment() {
  const std::optional<std::string> name = ReadEnvironment("LUMVAR_PRINTER");
  return ParsePrinterAddress(name && !IsBlankSetting(*name) ? *name : DefaultPrinterName());
}

namespace {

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

// The text as typed is read from the typed command line as the printed one
// is: the quotes and options are ASCII, alike in both.
void WarnOfMissingCharacters(const RunState& run, const std::string& typedTail) {
  if (run.settings.text.find(kMissingCharacter) == std::string::npos) return;
  const CommandLineResult typed = ReadCommandLine(typedTail);
  if (const JobSettings* settings = std::get_if<JobSettings>(&typed)) {
    const std::string warning =
        MissingCharactersWarning({settings->text, run.settings.text, run.console.typedEncoding});
    if (!warning.empty()) WriteErrorLine("lumvar: " + warning);
  }
}

}  // namespace

PrinterSink PrinterSinkFor(PrinterPort& port) {
  return {
      [&port] { return OpenPrinterPort(port, PrinterFromEnvironment(), TimeoutFromEnvironment()); },
      [&port](unsigned char byte) {
        return WritePrinterPort(port, std::string_view(reinterpret_cast<const char*>(&byte), 1));
      },
      [&port] {
        // A single run lets go of the port whatever the end: what was sent stays sent.
        const int error = FinishPrinterPort(port);
        if (error != 0) ClosePrinterPort(port);
        return error;
      },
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
  const std::vector<std::string> words = CommandWords(argc, argv);
  LeadingWords leading = ReadLeadingWords(words);
  if (leading.list) {
    // The file and the options as the arguments hold them: on Windows as
    // the C runtime splits the command line, without its quotes.
    const auto argumentAt = [argc, argv](std::size_t word) { return std::min<std::size_t>(word + 1, argc); };
    if (leading.listPath && argumentAt(leading.listPathWord) < static_cast<std::size_t>(argc))
      leading.listPath = argv[argumentAt(leading.listPathWord)];
    const std::vector<std::string> options(argv + argumentAt(leading.count), argv + argc);
    RunLabelList(run, leading, options);
  }
  const std::string firstWord = leading.count < words.size() ? words[leading.count] : std::string();
  if (const std::optional<std::string_view> nearest = MistypedOption(firstWord))
    WriteErrorLine(MistypedOptionWarningText(firstWord, *nearest));
  PrintBanner(run);

  // The original reads a command line of code page 437 characters.
  const std::string typedTail = FetchCommandTail(FormCommandTail(argc, argv, leading.count));
  run.commandTail = PrintedBytesOfTyped(typedTail, run.console.typedEncoding);
  CommandLineResult read = ReadCommandLine(run.commandTail);
  if (const RunError* error = std::get_if<RunError>(&read)) ReportError(run, *error);
  if (std::holds_alternative<NoText>(read)) {
    // A list that was not asked for as one: a script must see that nothing
    // was printed.
    if (const std::string word = ListLikeWord(FormCommandTail(argc, argv, leading.count)); !word.empty()) {
      WriteErrorLine(NotAListText(word));
      run.exitStatus = kNothingSent;
    }
    PrintUsage(run);
  }
  run.settings = std::move(std::get<JobSettings>(read));
  run.settings.style = leading.style;
  WarnOfMissingCharacters(run, typedTail);

  run.profile = &SelectPrinterProfile(run.settings.hp);
  run.barCode = BuildStyledBarString(run.settings.text, run.settings.style);
  if (run.settings.positionCount == 0) run.settings.positionCount = 1;

  run.channel.sink = PrinterSinkFor(run.port);
  if (PrintResult error = PrintBarCode(run.channel, *run.profile, run.barCode.barString, run.barCode.codeText,
                                       run.settings.positionCount, run.settings.style.tall))
    ReportError(run, *error);
  if (PrintResult error = FinishPrinterChannel(run.channel)) ReportError(run, *error);
  EndRun(run, false);
}

}  // namespace lumvar
