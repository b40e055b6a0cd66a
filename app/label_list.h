// lumvar --batch FILE [OPTION]...: a list of labels, one text a line,
// printed as one job. What the list mode decides, apart from the system.
#pragma once

#include <cstddef>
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
#include "base/code_page_437.h"
#include "base/run_error.h"
#include "platform/printer_port.h"
#include "printer/printer_family.h"

namespace lumvar {

inline constexpr std::string_view kListOption = "--batch";

// The exit status of a list: the interface of a script. (A single run
// always ends with 0.)
enum ListStatus : int { kAllSent = 0, kPrinterFailed = 1, kNothingSent = 2 };

struct ListRequest {
  std::string path;     // "-" for standard input
  JobSettings options;  // the HP flag, the position count and the style; no text
};

struct ListUsageError {
  std::string message;
};

// Why a list's command line is refused: a usage error, or the error report
// that a single run would show ("Type mismatch").
using ListRefusal = std::variant<ListUsageError, RunError>;
using ListCommandLine = Result<ListRequest, ListRefusal>;

// Whether the command line asks for the list mode: --batch as its first
// word.
bool IsListRequest(std::string_view firstWord);

// A word of the command tail that looks like --batch in another spelling
// (--BATCH, --Batch) or in another place; empty when there is none. Only
// --batch, exactly and first, asks for a list, on Linux and Windows alike.
std::string ListLikeWord(std::string_view commandTail);

// Standard error, when a command line with such a word shows the usage text
// (and exits 2, so that a script can tell that nothing was printed).
std::string NotAListText(std::string_view word);

// The arguments after --batch: the file, then options only, read as a single
// run reads its options ("Type mismatch" included).
ListCommandLine ReadListCommandLine(int argc, const char* const* argv);

// The same from the file's word, if there was one, and the arguments after
// it, with the style of the leading words.
ListCommandLine ReadListCommandLine(const std::optional<std::string>& path, const std::vector<std::string>& options,
                                    LabelStyle style);

// The longest line of a list: far above any label that can scan (more than
// 80 characters never do), so that a file with no line ends is refused
// rather than held whole.
inline constexpr std::size_t kLongestListLine = 4096;

// How a list's bytes are text, as the byte-order mark at its start tells:
// kBytes when there is none.
enum class ListEncoding { kNotYetKnown, kBytes, kUtf8, kUtf16Le, kUtf16Be };

// Reads the list a line at a time: the text between the line ends, LF, CR
// LF or CR alone; a last line without a line end counts. A byte-order mark
// at the start is dropped: UTF-16 (either order) is handed on as UTF-8, any
// other list as its bytes. A Ctrl-Z as the list's last character is no text.
struct ListReader {
  std::FILE* input = nullptr;
  std::optional<long long> byteLimit;  // the list ends after this many bytes
  long lineNumber = 0;                 // of the line read last
  std::optional<int> readError;        // a read failed: the system's error number
  bool tooLong = false;                // the next line is over kLongestListLine
  std::string line;
  // Where the reader stands in the input.
  long long bytesRead = 0;  // taken from input, including those held
  ListEncoding encoding = ListEncoding::kNotYetKnown;
  std::string heldBytes;             // read while looking for a byte-order mark
  std::optional<int> heldCharacter;  // read while looking past a Ctrl-Z
  std::optional<int> heldUnit;       // UTF-16: read while looking for a pair
  bool lineFeedMayFollow = false;    // a CR ended the last line
};

// The next line, or false at the end of the list, on a read error and at a
// line that is too long.
bool ReadListLine(ListReader& reader);

// A label's text as typed, for messages, and as the printer is sent it.
struct LabelText {
  std::string typed;    // a to z in upper case, every other byte as it stands
  std::string printed;  // the same characters in code page 437
  TypedEncoding encoding = TypedEncoding::kBytes;
};

// A line's text as a single run would read it between its quotes.
LabelText LabelTextOfLine(std::string_view line, TypedEncoding encoding);

// How a list's lines are typed: a list whose byte-order mark says UTF-8 or
// UTF-16 is UTF-8 whatever the locale; any other as the locale's arguments.
TypedEncoding TypedEncodingOfList(ListEncoding encoding, TypedEncoding ofLocale);

// What would go wrong with a label, whose print-out is printed: rows that
// the printer's line width splits, characters that draw no bars or that the
// printer lacks, a "*" inside, blanks around the text. One line each,
// without the file's name.
std::vector<std::string> LabelWarnings(const LabelText& text, const BarCode& code, std::string_view printed,
                                       const FamilyFacts& family, float positionCount, bool tall = false);

// The bar code of a text in this style: with its check character for
// --check.
BarCode BuildStyledBarString(std::string_view text, LabelStyle style);

// The characters of the text that code page 437 lacks, printed as "?"; empty
// when there are none.
std::string MissingCharactersWarning(const LabelText& text);

// "3 labels sent, 1 empty line skipped": a line of blanks is a label.
std::string ListSummaryText(long sent, long emptyLines);

// "12 of 40 labels sent", or "12 labels sent" when the total is not known.
std::string ListProgressText(long sent, std::optional<long> total);

// The progress line while the end of the job is waited for.
std::string ListWaitText(long sent, std::optional<long> total);

// A progress line, where it is ("lumvar: FILE:LINE: ") and its message,
// that fits on one row of a terminal this many columns wide (0: not known)
// with the cursor still on that row: the start of where is cut to "..."
// first, then the end of the message.
std::string FitToColumns(std::string_view where, std::string_view message, int columns);

// Once, before a LaserJet list's first label, which the reset precedes.
inline constexpr std::string_view kListResetNote =
    "the list begins with a printer reset (ESC E), which ends a page that holds print, so that no label is cut "
    "across two sheets";

// When a signal stopped the list after the label in hand: names the first
// label not sent, and how many were not when that is known.
std::string StoppedText(std::string_view signalName, const std::string& text, std::optional<long> notSent);

// When a signal stopped the list before its next line was read.
std::string StoppedReadingText(std::string_view signalName, long sent);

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

// The same when the rest of a list that is no file was left unread, rather
// than waited for.
std::string NotSentRestUnreadText(const std::string& text, std::string_view path);

// A list that cannot be read further after some labels were sent: why, and
// from which line on nothing was sent.
std::string ReadFailureText(const std::string& why, long line, long sent);

// Why a line is refused.
std::string LineTooLongText();

}  // namespace lumvar
