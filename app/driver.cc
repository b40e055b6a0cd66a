#include "app/driver.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/command_line.h"
#include "app/console_texts.h"
#include "app/label_list.h"
#include "platform/command_tail.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "printer/printer_family.h"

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
RunEnd AnswerInfoRequest(const RunState& run, InfoRequest request) {
  if (request == InfoRequest::kVersion) {
    WriteToConsole(run.console, VersionText());
  } else {
    PrintBanner(run);
    WriteToConsole(run.console, UsageText());
    WriteToConsole(run.console, HelpText(DefaultPrinterName()));
  }
  return {};
}

// The text as typed is read from the typed command line as the printed one
// is: the quotes and options are ASCII, alike in both.
void WarnOfMissingCharacters(const RunState& run, const std::string& typedTail) {
  if (run.settings.text.find(kMissingCharacter) == std::string::npos) return;
  const CommandLineResult typed = ReadCommandLine(typedTail);
  if (typed && *typed) {
    const std::string warning =
        MissingCharactersWarning({(*typed)->text, run.settings.text, run.console.typedEncoding});
    if (!warning.empty()) WriteErrorLine("lumvar: " + warning);
  }
}

// The single run: the command line's label, sent as one write.
RunEnd PrintOneLabel(RunState& run, int argc, const char* const* argv, const LeadingWords& leading,
                     const std::vector<std::string>& words) {
  const std::string firstWord = leading.count < words.size() ? words[leading.count] : std::string();
  if (const std::optional<std::string_view> nearest = MistypedOption(firstWord))
    WriteErrorLine(MistypedOptionWarningText(firstWord, *nearest));
  PrintBanner(run);

  // The original reads a command line of code page 437 characters.
  const std::string formedTail = FormCommandTail(argc, argv, leading.count);
  const std::string typedTail = FetchCommandTail(formedTail);
  run.commandTail = PrintedBytesOfTyped(typedTail, run.console.typedEncoding);
  const CommandLineResult read = ReadCommandLine(run.commandTail);
  if (!read) return ReportError(run, read.Failure());
  if (!*read) {
    // A list that was not asked for as one: a script must see that nothing
    // was printed.
    RunEnd end;
    if (const std::string word = ListLikeWord(formedTail); !word.empty()) {
      WriteErrorLine(NotAListText(word));
      end.exitStatus = kNothingSent;
    }
    WriteToConsole(run.console, UsageText());
    return end;
  }
  run.settings = **read;
  run.settings.style = leading.style;
  WarnOfMissingCharacters(run, typedTail);

  run.profile = FactsOf(FamilyOf(run.settings.hp)).profile;
  run.barCode = BuildStyledBarString(run.settings.text, run.settings.style);
  if (run.settings.positionCount == 0) run.settings.positionCount = 1;

  run.channel.sink = PrinterSinkFor(run.port);
  if (Result<> printed = PrintBarCode(run.channel, *run.profile, run.barCode.barString, run.barCode.codeText,
                                      run.settings.positionCount, run.settings.style.tall);
      !printed)
    return ReportError(run, printed.Failure());
  if (Result<> finished = FinishPrinterChannel(run.channel); !finished) {
    // A single run lets go of the port whatever the end: what was sent
    // stays sent.
    ClosePrinterPort(run.port);
    return ReportError(run, finished.Failure());
  }
  return {};
}

RunEnd MakeRun(RunState& run, int argc, const char* const* argv) {
  if (const InfoRequest request = ReadInfoRequest(InfoWord(argc, argv)); request != InfoRequest::kNone)
    return AnswerInfoRequest(run, request);
  const std::vector<std::string> words = CommandWords(argc, argv);
  LeadingWords leading = ReadLeadingWords(words);
  if (!leading.list) return PrintOneLabel(run, argc, argv, leading, words);
  // The file and the options as the arguments hold them: on Windows as
  // the C runtime splits the command line, without its quotes.
  const auto argumentAt = [argc](std::size_t word) { return std::min<std::size_t>(word + 1, argc); };
  if (leading.listPath && argumentAt(leading.listPathWord) < static_cast<std::size_t>(argc))
    leading.listPath = argv[argumentAt(leading.listPathWord)];
  const std::vector<std::string> options(argv + argumentAt(leading.count), argv + argc);
  return RunLabelList(run, leading, options);
}

// Where every run ends: the port let go of, the key wait after an error
// report, and the exit status.
int EndRun(RunState& run, const RunEnd& end) {
  ClosePrinterChannel(run.channel);
  if (end.signal) EndAsSignalled(end.signal);
  if (end.afterErrorReport && run.console.inputIsConsole && run.console.outputIsConsole) {
    WriteToConsole(run.console, kKeyPromptText);
    WaitForKeyPress();
    WriteToConsole(run.console, kLineEnd);
  }
  return end.exitStatus;
}

}  // namespace

PrinterSink PrinterSinkFor(PrinterPort& port) {
  return {
      [&port] { return OpenPrinterPort(port, PrinterFromEnvironment(), TimeoutFromEnvironment()); },
      [&port](std::string_view bytes) { return WritePrinterPort(port, bytes); },
      // After a failure the port stays open: a list still asks it what the
      // printer has.
      [&port] { return FinishPrinterPort(port); },
      [&port] { ClosePrinterPort(port); },
  };
}

void PrintBanner(const RunState& run) { WriteToConsole(run.console, BannerText()); }

RunEnd ReportError(const RunState& run, const RunError& error, int exitStatus) {
  WriteToConsole(run.console, ErrorReportText(error));
  return {exitStatus, true};
}

int RunProgram(int argc, const char* const* argv) {
  PrepareProcess();
  RunState run;
  run.console = ProbeConsole();
  const RunEnd end = MakeRun(run, argc, argv);
  return EndRun(run, end);
}

}  // namespace lumvar
