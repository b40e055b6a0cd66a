// lumvar --batch FILE [OPTION]...: a list of labels, one text a line,
// printed as one job. What the list mode decides, apart from the system.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/job_settings.h"
#include "barcode/bar_string.h"
#include "base/run_error.h"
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

// A line's text as a single run would read it between its quotes: a to z
// in upper case, every other byte as it stands.
std::string LabelTextOfLine(std::string_view line);

// What would go wrong with a label, whose print-out is printed: rows that
// the printer's line width splits, characters that draw no bars. One line
// each, without the file's name.
std::vector<std::string> LabelWarnings(const std::string& text, const BarCode& code, std::string_view printed,
                                       const FamilyFacts& family, float positionCount);

// "3 labels sent, 1 blank line skipped"
std::string ListSummaryText(long sent, long blankLines);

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

}  // namespace lumvar
