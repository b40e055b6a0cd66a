// lumvar --batch: a list of labels as one printer job. The printer is
// opened once; each label gets the bytes a single run would send for it,
// written a label at a time.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "app/console_texts.h"
#include "app/driver.h"
#include "app/label_list.h"
#include "platform/console.h"
#include "platform/list_input.h"
#include "platform/process.h"
#include "printer/sheet_breaks.h"

namespace lumvar {
namespace {

using Clock = std::chrono::steady_clock;

// A slow dot-matrix printer takes hours over a long list; the terminal
// hears of it at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct ListRun {
  explicit ListRun(RunState& state) : run(state) {}
  RunState& run;
  ListRequest request;
  const FamilyFacts* family = nullptr;
  SheetPlan sheets;  // sheets only: labels must not straddle their ends
  ListReader reader;
  std::optional<long> total;  // the labels, when the list could be counted first
  long sent = 0;
  long blankLines = 0;
  Clock::time_point lastProgress{};
  std::size_t progressWidth = 0;  // of the progress line on the terminal
};

// What fits on one row of standard error's terminal now, which may have
// been made narrower since the last progress line.
std::size_t ProgressRoom() {
  const int columns = ErrorConsoleColumns();
  return columns > 0 ? static_cast<std::size_t>(columns - 1) : std::string::npos;
}

void ClearProgress(ListRun& list) {
  if (list.progressWidth == 0) return;
  WriteErrorText("\r" + std::string(std::min(list.progressWidth, ProgressRoom()), ' ') + "\r");
  list.progressWidth = 0;
}

// "lumvar: FILE:LINE: message" on standard error.
void Say(ListRun& list, long line, const std::string& message) {
  ClearProgress(list);
  std::string where = "lumvar: " + list.request.path;
  if (line > 0) where += ":" + std::to_string(line);
  WriteErrorLine(where + ": " + message);
}

// Over the last progress line, on one row of the terminal.
void WriteProgress(ListRun& list, const std::string& message) {
  const std::size_t room = ProgressRoom();
  const std::string text =
      FitToColumns("lumvar: " + list.request.path + ":" + std::to_string(list.reader.lineNumber) + ": ", message,
                   ErrorConsoleColumns());
  const std::size_t width = text.size();
  const std::size_t last = std::min(list.progressWidth, room);
  WriteErrorText("\r" + text + std::string(last > width ? last - width : 0, ' '));
  list.progressWidth = std::max(last, width);
}

void ShowProgress(ListRun& list) {
  if (!list.run.console.errorsAreConsole) return;
  const Clock::time_point now = Clock::now();
  if (now - list.lastProgress < kProgressInterval) return;
  list.lastProgress = now;
  WriteProgress(list, ListProgressText(list.sent, list.total));
}

// The end of the job may take long (a printer that takes its buffer slowly,
// a spooler): the terminal shows the whole count and that the job is
// waited for, however soon the last label came after the one shown.
void ShowEndWait(ListRun& list) {
  if (list.run.console.errorsAreConsole && list.sent > 0) WriteProgress(list, ListWaitText(list.sent, list.total));
}

[[noreturn]] void EndList(ListRun& list, int status, bool afterErrorReport = false) {
  ClearProgress(list);
  // A signal that came meanwhile ends the run as it asks, once the list has
  // said how far it came.
  if (const int signal = EndingSignalNoted()) {
    ClosePrinterChannel(list.run.channel);
    EndAsSignalled(signal);
  }
  list.run.exitStatus = status;
  EndRun(list.run, afterErrorReport);
}

[[noreturn]] void CannotRead(ListRun& list, long line) {
  Say(list, line, std::string("cannot read: ") + std::strerror(errno));
  EndList(list, kNothingSent);
}

// Reads the whole list once, so that its length is known and a list that
// cannot be read sends nothing.
void CountLabels(ListRun& list) {
  ListReader counter;
  counter.input = list.reader.input;
  long labels = 0;
  while (ReadListLine(counter))
    if (!counter.line.empty()) ++labels;
  if (counter.failed) CannotRead(list, counter.lineNumber + 1);
  list.total = labels;
  std::rewind(list.reader.input);
}

// The labels from the current one to the end of the list.
long LabelsLeft(ListRun& list) {
  if (list.total) return *list.total - list.sent;
  long left = 1;
  while (ReadListLine(list.reader))
    if (!list.reader.line.empty()) ++left;
  return left;
}

[[noreturn]] void ReportPrinterFailure(ListRun& list, const RunError& error, const std::string& text, long line) {
  ClearProgress(list);
  WriteToConsole(list.run.console, ErrorReportText(error));
  Say(list, line, NotSentText(text, LabelsLeft(list)));
  EndList(list, kPrinterFailed, true);
}

// A LaserJet ends a page by itself when a line passes its text area: a
// label that would straddle that end on letter or A4 goes to a new sheet.
std::string WithSheetBreak(ListRun& list, std::string bytes) {
  if (list.family->continuousPaper) return bytes;
  if (list.sent == 0) Say(list, 0, std::string(kListResetNote));
  bytes.insert(0, PlaceLabel(list.sheets, *list.family->profile, bytes));
  return bytes;
}

void PrintLabel(ListRun& list) {
  const long line = list.reader.lineNumber;
  const std::string text = LabelTextOfLine(list.reader.line);
  const BarCode code = BuildBarString(text);
  const float count = list.request.options.positionCount;
  const std::string printed = PrintedBytes(*list.family->profile, code.barString, code.codeText, count);
  const std::string bytes = WithSheetBreak(list, printed);
  for (const std::string& warning : LabelWarnings(text, code, printed, *list.family, count)) Say(list, line, warning);
  PrinterChannel& channel = list.run.channel;
  if (!channel.open) {
    if (const int error = channel.sink.open())
      ReportPrinterFailure(list, {error, kBlockPrintOut, kStepOpenPrinter}, text, line);
    channel.open = true;
  }
  if (const int error = WritePrinterPort(list.run.port, bytes))
    ReportPrinterFailure(list, {error, kBlockPrintOut, kStepWritePrinter}, text, line);
  ++list.sent;
  ShowProgress(list);
}

// A signal to end the run came: what was in hand has gone to the printer
// whole, and nothing more goes. Names where the list stopped, then ends as
// the signal asks.
[[noreturn]] void StopAtSignal(ListRun& list, int signal, bool lineInHand) {
  ClosePrinterChannel(list.run.channel);
  const char* name = EndingSignalName(signal);
  if (lineInHand) {
    const std::optional<long> notSent = list.total ? std::optional<long>(*list.total - list.sent) : std::nullopt;
    Say(list, list.reader.lineNumber, StoppedText(name, LabelTextOfLine(list.reader.line), notSent));
  } else {
    Say(list, list.reader.lineNumber + 1, StoppedReadingText(name, list.sent));
  }
  EndList(list, kPrinterFailed);
}

// The options, as a single run reads them; nothing is sent when they are
// wrong.
void ReadRequest(ListRun& list, int argc, const char* const* argv) {
  ListCommandLine read = ReadListCommandLine(argc, argv);
  if (const ListUsageError* usage = std::get_if<ListUsageError>(&read)) {
    WriteErrorLine("lumvar: " + usage->message);
    WriteErrorLine("usage: lumvar --batch FILE [/HP] [/n]");
    EndList(list, kNothingSent);
  }
  if (const RunError* error = std::get_if<RunError>(&read)) {
    WriteToConsole(list.run.console, ErrorReportText(*error));
    EndList(list, kNothingSent, true);
  }
  list.request = std::get<ListRequest>(read);
  JobSettings& options = list.request.options;
  if (options.positionCount == 0) options.positionCount = 1;
  if (BlankCount(options.positionCount) < 0) {
    WriteToConsole(list.run.console, ErrorReportText({kIllegalFunctionCall, kBlockPrintOut, kStepBlankCount}));
    EndList(list, kNothingSent, true);
  }
  list.family = &FactsOf(FamilyOf(options.hp));
  if (!list.family->continuousPaper) {
    list.sheets = StartSheetPlan(*list.family->page);
  }
}

}  // namespace

void RunLabelList(RunState& run, int argc, const char* const* argv) {
  ListRun list(run);
  PrintBanner(run);
  ReadRequest(list, argc, argv);
  list.reader.input = OpenListInput(list.request.path);
  if (!list.reader.input) CannotRead(list, 0);
  // The list is read, or at least its first line, before the printer is
  // opened: a list that cannot be read sends nothing.
  if (ListInputIsRegularFile(list.reader.input)) CountLabels(list);
  run.channel.sink = PrinterSinkFor(run.port);
  // Ctrl-C and the like finish the label in hand first.
  DeferEndingSignals();
  while (ReadListLine(list.reader)) {
    if (list.reader.line.empty()) {
      ++list.blankLines;
      continue;
    }
    if (const int signal = EndingSignalNoted()) StopAtSignal(list, signal, true);
    PrintLabel(list);
    // Standard input may not bring its next line for a long time.
    if (const int signal = EndingSignalNoted(); signal && !list.total) StopAtSignal(list, signal, false);
  }
  if (const int signal = EndingSignalNoted(); signal && list.reader.failed) StopAtSignal(list, signal, false);
  const long lastLine = list.reader.lineNumber;
  if (list.reader.failed) {
    (void)FinishPrinterChannel(run.channel);
    CannotRead(list, lastLine + 1);
  }
  CloseListInput(list.reader.input);
  ShowEndWait(list);
  if (PrintResult error = FinishPrinterChannel(run.channel)) {
    ClearProgress(list);
    WriteToConsole(run.console, ErrorReportText(*error));
    Say(list, lastLine,
        "the printer did not confirm the end of the job: the " + std::to_string(list.sent) +
            " labels sent may not all have arrived");
    EndList(list, kPrinterFailed, true);
  }
  Say(list, lastLine, ListSummaryText(list.sent, list.blankLines));
  EndList(list, kAllSent);
}

}  // namespace lumvar
