// lumvar --batch: a list of labels as one printer job. The printer is
// opened once; each label gets the bytes a single run would send for it,
// written a label at a time.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "app/console_texts.h"
#include "app/driver.h"
#include "app/label_list.h"
#include "platform/list_input.h"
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
  SheetArea sheetArea;  // sheets only: labels must not straddle their ends
  SheetPosition sheet;
  ListReader reader;
  std::optional<long> total;  // the labels, when the list could be counted first
  long sent = 0;
  long blankLines = 0;
  LabelAccount account;  // the labels not yet known to be at the printer
  Clock::time_point lastProgress{};
  std::size_t progressWidth = 0;  // of the progress line on the terminal
};

void ClearProgress(ListRun& list) {
  if (list.progressWidth == 0) return;
  WriteErrorText("\r" + std::string(list.progressWidth, ' ') + "\r");
  list.progressWidth = 0;
}

// "lumvar: FILE:LINE: message" on standard error.
void Say(ListRun& list, long line, const std::string& message) {
  ClearProgress(list);
  std::string where = "lumvar: " + EscapedControls(list.request.path);
  if (line > 0) where += ":" + std::to_string(line);
  WriteErrorLine(where + ": " + message);
}

void ShowProgress(ListRun& list) {
  if (!list.run.console.errorsAreConsole) return;
  const Clock::time_point now = Clock::now();
  if (now - list.lastProgress < kProgressInterval) return;
  list.lastProgress = now;
  const std::string text = "lumvar: " + EscapedControls(list.request.path) + ":" +
                           std::to_string(list.reader.lineNumber) + ": " + ListProgressText(list.sent, list.total);
  const std::size_t width = text.size();
  WriteErrorText("\r" + text + std::string(list.progressWidth > width ? list.progressWidth - width : 0, ' '));
  list.progressWidth = std::max(list.progressWidth, width);
}

[[noreturn]] void EndList(ListRun& list, int status, bool afterErrorReport = false) {
  ClearProgress(list);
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

// After the error report, names the first label whose last byte did not
// reach the printer, by what the printer's side told, and how many labels
// of the list were not sent from there on.
[[noreturn]] void ReportPrinterFailure(ListRun& list, const RunError& error, bool atTheEnd) {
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
  // The label in hand counts among those handed to the printer.
  const long after = atTheEnd ? 0 : LabelsLeft(list) - 1;
  Say(list, notSent.first->line, NotSentText(notSent.first->text, notSent.count + after) + DeliveryNote(delivery));
  EndList(list, kPrinterFailed, true);
}

// A LaserJet ends a page by itself when a line passes its text area: a
// label that would straddle that end goes to a new sheet.
std::string WithSheetBreak(ListRun& list, std::string bytes) {
  if (list.family->continuousPaper) return bytes;
  const PrinterProfile& profile = *list.family->profile;
  const SheetTravel travel = FollowOnSheet(list.sheetArea, profile, list.sheet, bytes);
  const SheetPosition top = TopOfSheet(list.sheetArea, list.sheet.lineSpacing);
  if (travel.staysOnOneSheet || list.sheet.baseline == top.baseline) {
    list.sheet = travel.end;
    return bytes;
  }
  bytes.insert(bytes.begin(), kFormFeed);
  list.sheet = FollowOnSheet(list.sheetArea, profile, list.sheet, bytes).end;
  return bytes;
}

void PrintLabel(ListRun& list) {
  const long line = list.reader.lineNumber;
  const LabelText text = LabelTextOfLine(list.reader.line, list.run.console.typedEncoding);
  const BarCode code = BuildBarString(text.printed);
  const float count = list.request.options.positionCount;
  const std::string printed = PrintedBytes(*list.family->profile, code.barString, code.codeText, count);
  for (const std::string& warning : LabelWarnings(text, code, printed, *list.family, count)) Say(list, line, warning);
  const std::string bytes = WithSheetBreak(list, printed);
  AddLabel(list.account, line, text.typed, bytes.size());
  PrinterChannel& channel = list.run.channel;
  if (!channel.open) {
    if (const int error = channel.sink.open())
      ReportPrinterFailure(list, {error, kBlockPrintOut, kStepOpenPrinter}, false);
    channel.open = true;
  }
  if (const int error = WritePrinterPort(list.run.port, bytes))
    ReportPrinterFailure(list, {error, kBlockPrintOut, kStepWritePrinter}, false);
  ++list.sent;
  ForgetDelivered(list.account, DeliveryOfPrinterPort(list.run.port));
  ShowProgress(list);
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
    list.sheetArea = ShortestSheet(*list.family->page);
    list.sheet = StartOfJob(list.sheetArea);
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
  while (ReadListLine(list.reader)) {
    if (list.reader.line.empty()) {
      ++list.blankLines;
      continue;
    }
    PrintLabel(list);
  }
  const long lastLine = list.reader.lineNumber;
  if (list.reader.failed) {
    (void)FinishPrinterChannel(run.channel);
    CannotRead(list, lastLine + 1);
  }
  CloseListInput(list.reader.input);
  if (run.channel.open) {
    // Finished here rather than through the channel: after a failure the
    // port still tells what the printer has.
    if (const int error = FinishPrinterPort(run.port))
      ReportPrinterFailure(list, {error, kBlockPrintOut, kStepFinishPrinter}, true);
    run.channel.open = false;
  }
  Say(list, lastLine, ListSummaryText(list.sent, list.blankLines));
  EndList(list, kAllSent);
}

}  // namespace lumvar
