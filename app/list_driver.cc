// lumvar --batch: a list of labels as one printer job. The printer is
// opened once; each label gets the bytes a single run would send for it,
// written a label at a time.
#include <algorithm>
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
  ListRun(RunState& state, const LeadingWords& words, const std::vector<std::string>& options)
      : run(state), leading(words), optionWords(options) {}
  RunState& run;
  const LeadingWords& leading;
  const std::vector<std::string>& optionWords;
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

// Every end of a list. A signal that came meanwhile ends the run as it
// asks, once the list has said how far it came.
RunEnd EndList(ListRun& list, int status, bool afterErrorReport = false) {
  ClearProgress(list);
  return {status, afterErrorReport, EndingSignalNoted()};
}

RunEnd CannotRead(ListRun& list, long line, int error) {
  Say(list, line, std::string("cannot read: ") + std::strerror(error));
  return EndList(list, kNothingSent);
}

// What a step of the list gives: nothing, or how the run ends.
using ListStep = Result<Done, RunEnd>;

// Reads the whole list once, so that its length is known and a list that
// cannot be read sends nothing. The list is the bytes counted: the print
// reads them again from where the caller left the file, and no further.
ListStep CountLabels(ListRun& list) {
  const std::optional<long long> start = ListInputOffset(list.reader.input);
  if (!start) return {};
  ListReader counter;
  counter.input = list.reader.input;
  long labels = 0;
  while (ReadListLine(counter))
    if (!counter.line.empty()) ++labels;
  if (counter.readError) return CannotRead(list, counter.lineNumber + 1, *counter.readError);
  if (counter.tooLong) {
    Say(list, counter.lineNumber + 1, "cannot read: " + LineTooLongText());
    return EndList(list, kNothingSent);
  }
  if (const Result<Done, int> sought = SeekListInput(list.reader.input, *start); !sought)
    return CannotRead(list, 0, sought.Failure());
  list.total = labels;
  list.reader.byteLimit = counter.bytesRead;
  return {};
}

// The labels from the current one to the end of the list, when the list was
// counted. The rest of a list that is no file is not waited for: it may
// never end.
std::optional<long> LabelsLeft(const ListRun& list) {
  if (list.total) return *list.total - list.sent;
  return std::nullopt;
}

// The labels of the list after the one in hand, when the list was counted.
std::optional<long> LabelsAfterTheOneInHand(const ListRun& list) {
  const std::optional<long> left = LabelsLeft(list);
  return left ? std::optional<long>(*left - 1) : std::nullopt;
}

// After the error report, names the first label whose last byte did not
// reach the printer, by what the printer's side told, and how many labels
// of the list were not sent from there on.
RunEnd ReportPrinterFailure(ListRun& list, const RunError& error, std::optional<long> labelsAfter) {
  const PortDelivery delivery = DeliveryOfPrinterPort(list.run.port);
  // Nothing more may reach the printer once a label is named as not sent.
  AbortPrinterPort(list.run.port);
  list.run.channel.open = false;
  ClearProgress(list);
  WriteToConsole(list.run.console, ErrorReportText(error));
  const LabelsNotSent notSent = FirstLabelNotSent(list.account, delivery);
  if (!notSent.first) {
    Say(list, list.reader.lineNumber, EndNotConfirmedText(list.sent, delivery));
    return EndList(list, kPrinterFailed, true);
  }
  const std::string& text = notSent.first->text;
  const std::string account =
      labelsAfter ? NotSentText(text, notSent.count + *labelsAfter) : NotSentRestUnreadText(text, list.request.path);
  Say(list, notSent.first->line, account + DeliveryNote(delivery));
  return EndList(list, kPrinterFailed, true);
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

// The label goes the single run's way: made whole, then sent in one write
// through the channel, which opens the printer for the first label.
ListStep PrintLabel(ListRun& list) {
  const long line = list.reader.lineNumber;
  const LabelText text = LabelOfLineRead(list);
  const LabelStyle style = list.request.options.style;
  const BarCode code = BuildStyledBarString(text.printed, style);
  const float count = list.request.options.positionCount;
  // The count was found good before the list began.
  const Result<std::string> printed =
      PrintedBytes(*list.family->profile, code.barString, code.codeText, count, style.tall);
  if (!printed) return ReportPrinterFailure(list, printed.Failure(), LabelsAfterTheOneInHand(list));
  const std::string bytes = WithSheetBreak(list, *printed);
  for (const std::string& warning : LabelWarnings(text, code, *printed, *list.family, count, style.tall))
    Say(list, line, warning);
  AddLabel(list.account, line, text.typed, bytes.size());
  if (Result<> sent = SendToPrinter(list.run.channel, bytes); !sent)
    return ReportPrinterFailure(list, sent.Failure(), LabelsAfterTheOneInHand(list));
  ++list.sent;
  ForgetDelivered(list.account, DeliveryOfPrinterPort(list.run.port));
  ShowProgress(list);
  return {};
}

// A signal to end the run came: what was in hand has gone to the printer
// whole, and nothing more goes. Names where the list stopped, then ends as
// the signal asks.
RunEnd StopAtSignal(ListRun& list, int signal, bool lineInHand) {
  // What went to the printer is let arrive, within the time-out, so that the
  // label named is where to start again.
  if (list.run.channel.open) {
    ShowEndWait(list);
    if (Result<> finished = FinishPrinterChannel(list.run.channel); !finished)
      return ReportPrinterFailure(list, finished.Failure(), lineInHand ? LabelsLeft(list) : std::nullopt);
  }
  const char* name = EndingSignalName(signal);
  if (lineInHand) {
    Say(list, list.reader.lineNumber, StoppedText(name, LabelOfLineRead(list).typed, LabelsLeft(list)));
  } else {
    Say(list, list.reader.lineNumber + 1, StoppedReadingText(name, list.sent));
  }
  return EndList(list, kPrinterFailed);
}

// The options, as a single run reads them; nothing is sent when they are
// wrong.
ListStep ReadRequest(ListRun& list, const LeadingWords& leading, const std::vector<std::string>& optionWords) {
  const ListCommandLine read = ReadListCommandLine(leading.listPath, optionWords, leading.style);
  if (!read) {
    if (const ListUsageError* usage = std::get_if<ListUsageError>(&read.Failure())) {
      WriteErrorLine("lumvar: " + usage->message);
      WriteErrorLine("usage: lumvar [--tall] [--check] --batch FILE [/HP] [/n]");
      return EndList(list, kNothingSent);
    }
    WriteToConsole(list.run.console, ErrorReportText(std::get<RunError>(read.Failure())));
    return EndList(list, kNothingSent, true);
  }
  list.request = *read;
  JobSettings& options = list.request.options;
  if (options.positionCount == 0) options.positionCount = 1;
  list.family = &FactsOf(FamilyOf(options.hp));
  // Every label of the list has this count: a bad one sends nothing.
  if (const Result<std::int16_t> blanks =
          BlankCountOfLabel(*list.family->profile, options.positionCount, options.style.tall);
      !blanks) {
    WriteToConsole(list.run.console, ErrorReportText(blanks.Failure()));
    return EndList(list, kNothingSent, true);
  }
  if (!list.family->continuousPaper) {
    list.sheets = StartSheetPlan(*list.family->page);
  }
  return {};
}

// The labels, from the first line to the end of the list.
RunEnd PrintList(ListRun& list) {
  RunState& run = list.run;
  if (ListStep read = ReadRequest(list, list.leading, list.optionWords); !read) return read.Failure();
  const Result<std::FILE*, int> input = OpenListInput(list.request.path);
  if (!input) return CannotRead(list, 0, input.Failure());
  list.reader.input = *input;
  // It would read its own labels, and never end.
  const PrinterAddress printer = PrinterFromEnvironment();
  if (printer.kind == PrinterKind::kDevice && ListInputIsFile(list.reader.input, printer.path)) {
    Say(list, 0, "cannot print a list into itself: LUMVAR_PRINTER names the same file");
    return EndList(list, kNothingSent);
  }
  // The list is read, or at least its first line, before the printer is
  // opened: a list that cannot be read sends nothing.
  if (ListInputIsRegularFile(list.reader.input))
    if (ListStep counted = CountLabels(list); !counted) return counted.Failure();
  run.channel.sink = PrinterSinkFor(run.port);
  // Ctrl-C and the like finish the label in hand first.
  DeferEndingSignals();
  while (ReadListLine(list.reader)) {
    if (list.reader.line.empty()) {
      ++list.blankLines;
      continue;
    }
    if (const int signal = EndingSignalNoted()) return StopAtSignal(list, signal, true);
    if (ListStep printed = PrintLabel(list); !printed) return printed.Failure();
    // Standard input may not bring its next line for a long time.
    if (const int signal = EndingSignalNoted(); signal && !list.total) return StopAtSignal(list, signal, false);
  }
  if (const int signal = EndingSignalNoted(); signal && list.reader.readError) return StopAtSignal(list, signal, false);
  const long lastLine = list.reader.lineNumber;
  if (list.reader.readError || list.reader.tooLong) {
    const std::string why = list.reader.readError ? std::strerror(*list.reader.readError) : LineTooLongText();
    if (list.sent == 0) {
      Say(list, lastLine + 1, "cannot read: " + why);
      return EndList(list, kNothingSent);
    }
    // The labels before the line went to the printer: the job is finished,
    // so that the account says which of them it has.
    if (Result<> finished = FinishPrinterChannel(run.channel); !finished) {
      Say(list, lastLine + 1, "cannot read: " + why);
      return ReportPrinterFailure(list, finished.Failure(), 0L);
    }
    Say(list, lastLine + 1, ReadFailureText(why, lastLine + 1, list.sent));
    return EndList(list, kPrinterFailed);
  }
  CloseListInput(list.reader.input);
  ShowEndWait(list);
  // After a failure the port still tells what the printer has.
  if (Result<> finished = FinishPrinterChannel(run.channel); !finished)
    return ReportPrinterFailure(list, finished.Failure(), 0L);
  Say(list, lastLine, ListSummaryText(list.sent, list.blankLines));
  return EndList(list, kAllSent);
}

}  // namespace

RunEnd RunLabelList(RunState& run, const LeadingWords& leading, const std::vector<std::string>& options) {
  ListRun list(run, leading, options);
  PrintBanner(run);
  return PrintList(list);
}

}  // namespace lumvar
