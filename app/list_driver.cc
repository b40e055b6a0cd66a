// lumvar --batch: a list of labels as one printer job. The printer is
// opened once; each label gets the bytes a single run would send for it,
// written a label at a time.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "app/command_line.h"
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
  LabelAccount account;  // the labels not yet known to be at the printer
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
  std::string where = "lumvar: " + EscapedControls(list.request.path);
  if (line > 0) where += ":" + std::to_string(line);
  WriteErrorLine(where + ": " + message);
}

// Over the last progress line, on one row of the terminal.
void WriteProgress(ListRun& list, const std::string& message) {
  const std::size_t room = ProgressRoom();
  const std::string text = FitToColumns(
      "lumvar: " + EscapedControls(list.request.path) + ":" + std::to_string(list.reader.lineNumber) + ": ", message,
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
// cannot be read sends nothing. The list is the bytes counted: the print
// reads them again from where the caller left the file, and no further.
void CountLabels(ListRun& list) {
  const std::optional<long long> start = ListInputOffset(list.reader.input);
  if (!start) return;
  ListReader counter;
  counter.input = list.reader.input;
  long labels = 0;
  while (ReadListLine(counter))
    if (!counter.line.empty()) ++labels;
  if (counter.failed) CannotRead(list, counter.lineNumber + 1);
  if (counter.tooLong) {
    Say(list, counter.lineNumber + 1, "cannot read: " + LineTooLongText());
    EndList(list, kNothingSent);
  }
  if (!SeekListInput(list.reader.input, *start)) CannotRead(list, 0);
  list.total = labels;
  list.reader.byteLimit = counter.bytesRead;
}

// The labels from the current one to the end of the list, when the list was
// counted. The rest of a list that is no file is not waited for: it may
// never end.
std::optional<long> LabelsLeft(const ListRun& list) {
  if (list.total) return *list.total - list.sent;
  return std::nullopt;
}

// After the error report, names the first label whose last byte did not
// reach the printer, by what the printer's side told, and how many labels
// of the list were not sent from there on.
// The labels of the list after the one in hand, when the list was counted.
std::optional<long> LabelsAfterTheOneInHand(const ListRun& list) {
  const std::optional<long> left = LabelsLeft(list);
  return left ? std::optional<long>(*left - 1) : std::nullopt;
}

[[noreturn]] void ReportPrinterFailure(ListRun& list, const RunError& error, std::optional<long> labelsAfter) {
  const PortDelivery delivery = DeliveryOfPrinterPort(list.run.port);
  // Nothing more may reach the printer once a label is named as not sent.
  AbortPrinterPort(list.run.port);
  list.run.channel.open = false;
  ClearProgress(list);
  WriteToConsole(list.run.console, ErrorReportText(error));
  const LabelsNotSent notSent = FirstLabelNotSent(list.account, delivery);
  if (!notSent.first) {
    Say(list, list.reader.lineNumber, EndNotConfirmedText(list.sent, delivery));
    EndList(list, kPrinterFailed, true);
  }
  const std::string& text = notSent.first->text;
  const std::string account =
      labelsAfter ? NotSentText(text, notSent.count + *labelsAfter) : NotSentRestUnreadText(text, list.request.path);
  Say(list, notSent.first->line, account + DeliveryNote(delivery));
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

// The label of the line read last. A list that no byte-order mark speaks
// for is in the system's code page for text files, where it has one.
LabelText LabelOfLineRead(const ListRun& list) {
  const std::string& line = list.reader.line;
  if (list.reader.encoding == ListEncoding::kBytes)
    if (const std::optional<std::string> utf8 = Utf8OfAnsiLine(line))
      return LabelTextOfLine(*utf8, TypedEncoding::kUtf8);
  return LabelTextOfLine(line, TypedEncodingOfList(list.reader.encoding, list.run.console.typedEncoding));
}

void PrintLabel(ListRun& list) {
  const long line = list.reader.lineNumber;
  const LabelText text = LabelOfLineRead(list);
  const LabelStyle style = list.request.options.style;
  const BarCode code = BuildStyledBarString(text.printed, style);
  const float count = list.request.options.positionCount;
  const std::string printed = PrintedBytes(*list.family->profile, code.barString, code.codeText, count, style.tall);
  const std::string bytes = WithSheetBreak(list, printed);
  for (const std::string& warning : LabelWarnings(text, code, printed, *list.family, count, style.tall))
    Say(list, line, warning);
  AddLabel(list.account, line, text.typed, bytes.size());
  PrinterChannel& channel = list.run.channel;
  if (!channel.open) {
    if (const int error = channel.sink.open())
      ReportPrinterFailure(list, {error, kBlockPrintOut, kStepOpenPrinter}, LabelsAfterTheOneInHand(list));
    channel.open = true;
  }
  if (const int error = WritePrinterPort(list.run.port, bytes))
    ReportPrinterFailure(list, {error, kBlockPrintOut, kStepWritePrinter}, LabelsAfterTheOneInHand(list));
  ++list.sent;
  ForgetDelivered(list.account, DeliveryOfPrinterPort(list.run.port));
  ShowProgress(list);
}

// A signal to end the run came: what was in hand has gone to the printer
// whole, and nothing more goes. Names where the list stopped, then ends as
// the signal asks.
[[noreturn]] void StopAtSignal(ListRun& list, int signal, bool lineInHand) {
  // What went to the printer is let arrive, within the time-out, so that the
  // label named is where to start again.
  if (list.run.channel.open) {
    ShowEndWait(list);
    if (const int error = FinishPrinterPort(list.run.port))
      ReportPrinterFailure(list, {error, kBlockPrintOut, kStepFinishPrinter},
                           lineInHand ? LabelsLeft(list) : std::nullopt);
    list.run.channel.open = false;
  }
  const char* name = EndingSignalName(signal);
  if (lineInHand) {
    const std::optional<long> notSent = list.total ? std::optional<long>(*list.total - list.sent) : std::nullopt;
    Say(list, list.reader.lineNumber, StoppedText(name, LabelOfLineRead(list).typed, notSent));
  } else {
    Say(list, list.reader.lineNumber + 1, StoppedReadingText(name, list.sent));
  }
  EndList(list, kPrinterFailed);
}

// The options, as a single run reads them; nothing is sent when they are
// wrong.
void ReadRequest(ListRun& list, const LeadingWords& leading, const std::vector<std::string>& optionWords) {
  ListCommandLine read = ReadListCommandLine(leading.listPath, optionWords, leading.style);
  if (const ListUsageError* usage = std::get_if<ListUsageError>(&read)) {
    WriteErrorLine("lumvar: " + usage->message);
    WriteErrorLine("usage: lumvar [--tall] [--check] --batch FILE [/HP] [/n]");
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

void RunLabelList(RunState& run, const LeadingWords& leading, const std::vector<std::string>& options) {
  ListRun list(run);
  PrintBanner(run);
  ReadRequest(list, leading, options);
  list.reader.input = OpenListInput(list.request.path);
  if (!list.reader.input) CannotRead(list, 0);
  // It would read its own labels, and never end.
  const PrinterAddress printer = PrinterFromEnvironment();
  if (printer.kind == PrinterKind::kDevice && ListInputIsFile(list.reader.input, printer.path)) {
    Say(list, 0, "cannot print a list into itself: LUMVAR_PRINTER names the same file");
    EndList(list, kNothingSent);
  }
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
  const int readError = errno;
  if (const int signal = EndingSignalNoted(); signal && list.reader.failed) StopAtSignal(list, signal, false);
  const long lastLine = list.reader.lineNumber;
  if (list.reader.failed || list.reader.tooLong) {
    const std::string why = list.reader.failed ? std::strerror(readError) : LineTooLongText();
    if (list.sent == 0) {
      Say(list, lastLine + 1, "cannot read: " + why);
      EndList(list, kNothingSent);
    }
    // The labels before the line went to the printer: the job is finished,
    // so that the account says which of them it has.
    if (run.channel.open) {
      if (const int error = FinishPrinterPort(run.port)) {
        Say(list, lastLine + 1, "cannot read: " + why);
        ReportPrinterFailure(list, {error, kBlockPrintOut, kStepFinishPrinter}, 0L);
      }
      run.channel.open = false;
    }
    Say(list, lastLine + 1, ReadFailureText(why, lastLine + 1, list.sent));
    EndList(list, kPrinterFailed);
  }
  CloseListInput(list.reader.input);
  ShowEndWait(list);
  if (run.channel.open) {
    // Finished here rather than through the channel: after a failure the
    // port still tells what the printer has.
    if (const int error = FinishPrinterPort(run.port))
      ReportPrinterFailure(list, {error, kBlockPrintOut, kStepFinishPrinter}, 0L);
    run.channel.open = false;
  }
  Say(list, lastLine, ListSummaryText(list.sent, list.blankLines));
  EndList(list, kAllSent);
}

}  // namespace lumvar
