// lumvar --batch FILE [OPTION]...: a list of labels, one text a line,
// printed as one job. What the list mode decides, apart from the system.
#pragma once

#include <cstddef>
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

// The arguments after --batch: the file, then options only, read as a single
// run reads its options ("Type mismatch" included).
ListCommandLine ReadListCommandLine(int argc, const char* const* argv);

// The longest line of a list: far above any label that can scan (more than
// 80 characters never do), so that a file with no line ends is refused
// rather than held whole.
inline constexpr std::size_t kLongestListLine = 4096;

// How a list's bytes are text, as the byte-order mark at its start tells.
enum class ListEncoding { kNotYetKnown, kBytes, kUtf16Le, kUtf16Be };

// Reads the list a line at a time: the text between the line ends, LF, CR
// LF or CR alone; a last line without a line end counts. A byte-order mark
// at the start is dropped: UTF-16 (either order) is handed on as UTF-8, any
// other list as its bytes. A Ctrl-Z as the list's last character is no text.
struct ListReader {
  std::FILE* input = nullptr;
  std::optional<long long> byteLimit;  // the list ends after this many bytes
  long lineNumber = 0;                 // of the line read last
  bool failed = false;                 // a read error, with errno set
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

// Names the first label that did not reach the printer.
std::string NotSentText(const std::string& text, long notSent);

// The same when the rest of a list that is no file was left unread, rather
// than waited for.
std::string NotSentRestUnreadText(const std::string& text, std::string_view path);

// A list that cannot be read further after some labels were sent: why, and
// from which line on nothing was sent.
std::string ReadFailureText(const std::string& why, long line, long sent);

// Why a line is refused.
std::string LineTooLongText();

}  // namespace lumvar
