// lumvar --batch FILE [OPTION]...: a list of labels, one text a line,
// printed as one job. What the list mode decides, apart from the system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/job_settings.h"
#include "barcode/bar_string.h"
#include "base/run_error.h"
#include "platform/code_page_437.h"
#include "platform/printer_port.h"
#include "printer/printer_family.h"

namespace lumvar {

inline constexpr std::string_view kListOption = "--batch";

// The exit status of a list: the interface of a script. (A single run
// always ends with 0.)
enum ListStatus : int { kAllSent = 0, kPrinterFailed = 1, kNothingSent = 2 };

struct ListRequest {
  std::string path;     // "-" for standard input
  JobSettings options;  // the HP flag and the position count; no text
};

struct ListUsageError {
  std::string message;
};

using ListCommandLine = std::variant<ListRequest, ListUsageError, RunError>;

// Whether the command line asks for the list mode: --batch as its first
// word.
bool IsListRequest(std::string_view firstWord);

// The arguments after --batch: the file, then options only, read as a single
// run reads its options ("Type mismatch" included).
ListCommandLine ReadListCommandLine(int argc, const char* const* argv);

// Reads the list a line at a time: the bytes between the line ends, LF or
// CR LF; a last line without a line end counts.
struct ListReader {
  std::FILE* input = nullptr;
  long lineNumber = 0;  // of the line read last
  bool failed = false;  // a read error, with errno set
  std::string line;
};

// The next line, or false at the end of the list or on a read error.
bool ReadListLine(ListReader& reader);

// A label's text as typed, for messages, and as the printer is sent it.
struct LabelText {
  std::string typed;    // a to z in upper case, every other byte as it stands
  std::string printed;  // the same characters in code page 437
  TypedEncoding encoding = TypedEncoding::kBytes;
};

// A line's text as a single run would read it between its quotes.
LabelText LabelTextOfLine(std::string_view line, TypedEncoding encoding);

// What would go wrong with a label, whose print-out is printed: rows that
// the printer's line width splits, characters that draw no bars or that the
// printer lacks, a "*" inside, blanks around the text. One line each,
// without the file's name.
std::vector<std::string> LabelWarnings(const LabelText& text, const BarCode& code, std::string_view printed,
                                       const FamilyFacts& family, float positionCount);

// The characters of the text that code page 437 lacks, printed as "?"; empty
// when there are none.
std::string MissingCharactersWarning(const LabelText& text);

// "3 labels sent, 1 empty line skipped": a line of blanks is a label.
std::string ListSummaryText(long sent, long emptyLines);

// "12 of 40 labels sent", or "12 labels sent" when the total is not known.
std::string ListProgressText(long sent, std::optional<long> total);

// Names the first label that did not reach the printer.
std::string NotSentText(const std::string& text, long notSent);

// What the account cannot settle, from what the printer's side told:
// "; ..." for each, to follow NotSentText; empty when it is exact.
std::string DeliveryNote(const PortDelivery& delivery);

// "the printer did not confirm the end of the job: ...", when every label
// seems to be there but the end of the job was not confirmed.
std::string EndNotConfirmedText(long sent, const PortDelivery& delivery);

// A label handed to the printer whose delivery is not known yet.
struct PendingLabel {
  long index = 0;  // from 0, in the order of the job
  long line = 0;
  std::string text;
  std::uint64_t end = 0;  // the job's byte count after its last byte
};

// The labels of a job, for the account after a failure: those not yet
// known to be at the printer, in order.
struct LabelAccount {
  long labels = 0;  // handed to the printer, or about to be
  std::uint64_t bytes = 0;
  std::deque<PendingLabel> pending;
};

// A label that is about to be sent, of that many bytes.
void AddLabel(LabelAccount& account, long line, std::string text, std::size_t bytes);

// Lets go of the labels that the printer's side has whole. A job that the
// printer takes whole or not at all keeps only its first label.
void ForgetDelivered(LabelAccount& account, const PortDelivery& delivery);

// The first label whose last byte is not delivered (none when all are),
// and how many of the labels handed over are not delivered from it on.
struct LabelsNotSent {
  const PendingLabel* first = nullptr;
  long count = 0;
};
LabelsNotSent FirstLabelNotSent(const LabelAccount& account, const PortDelivery& delivery);

}  // namespace lumvar
