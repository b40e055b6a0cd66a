#include "app/label_list.h"

#include <algorithm>
#include <cctype>

#include "app/command_line.h"
#include "app/console_texts.h"
#include "barcode/bar_string_reader.h"
#include "barcode/glyph_table.h"
#include "printer/line_fit.h"
#include "printer/print_out.h"

namespace lumvar {
namespace {

// The text as a message shows it: between double quotes, control
// characters escaped.
std::string QuotedText(std::string_view text) { return "\"" + EscapedSetting(text) + "\""; }

std::string Counted(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool DrawsBars(unsigned char c) {
  const GlyphTable& table = BuildGlyphTable();
  return std::any_of(table.begin(), table.end(), [c](const GlyphEntry& entry) { return entry.character == c; });
}

// The characters of the text outside Code 39, each once, in their order.
std::string CharactersWithoutBars(std::string_view text) {
  std::string without;
  for (const char c : text)
    if (!DrawsBars(static_cast<unsigned char>(c)) && without.find(c) == std::string::npos) without.push_back(c);
  return without;
}

std::string NoBarsWarning(const std::string& text, const BarCode& code) {
  const std::string without = CharactersWithoutBars(text);
  if (without.empty()) return {};
  std::string names;
  for (const char c : without) names.append(names.empty() ? "" : ", ").append(QuotedText(std::string(1, c)));
  std::string warning = QuotedText(text) + ": " + names + (without.size() == 1 ? " draws" : " draw") + " no bars; ";
  const std::optional<std::string> read = ReadBarString(code.barString);
  return warning + (read ? "the bar code reads " + QuotedText(*read) : "the bar code does not read at all");
}

std::string FitWarning(const std::string& text, const BarCode& code, std::string_view printed,
                       const FamilyFacts& family, float positionCount) {
  const PrinterProfile& profile = *family.profile;
  const RowFit fit = FitOfPrintedRows(profile, code, positionCount, printed);
  if (fit == RowFit::kWhole) return {};
  // A bar row broken across printer lines reads as nothing; a whole one may
  // read alone.
  const char* what = "its two bar rows are printed apart and may not scan";
  if (fit == RowFit::kOneRowWhole)
    what = "one of its bar rows is broken across printer lines, and only the other may scan";
  if (fit == RowFit::kBroken) what = "its bar rows are broken across printer lines and it will not scan";
  return QuotedText(text) + " is too long for one printer line: " + std::string(what) + " (at /" +
         std::to_string(BlankCount(positionCount)) + " at most " +
         std::to_string(MostCharactersOnOneLine(profile, positionCount)) + " characters fit with the " +
         std::string(family.title) + " profile)";
}

}  // namespace

bool IsListRequest(std::string_view firstWord) { return firstWord == kListOption; }

std::string ListLikeWord(std::string_view commandTail) {
  constexpr std::string_view kSeparators = " \t\"";
  for (std::size_t start = commandTail.find_first_not_of(kSeparators); start != std::string_view::npos;) {
    const std::size_t end = std::min(commandTail.find_first_of(kSeparators, start), commandTail.size());
    const std::string_view word = commandTail.substr(start, end - start);
    const bool listLike = std::equal(word.begin(), word.end(), kListOption.begin(), kListOption.end(),
                                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    if (listLike) return std::string(word);
    start = commandTail.find_first_not_of(kSeparators, end);
  }
  return {};
}

std::string NotAListText(std::string_view word) {
  return "lumvar: \"" + std::string(word) + "\" does not ask for a list: only " + std::string(kListOption) +
         ", in lower case and as the first word, does; nothing was printed";
}

ListCommandLine ReadListCommandLine(int argc, const char* const* argv) {
  if (argc < 3) return ListUsageError{"--batch needs a FILE of label texts, one a line (- for standard input)"};
  ListRequest request;
  request.path = argv[2];
  // The options as a single run's command tail holds them, beside an empty
  // text: the same reader reads them.
  std::string tail = "\"\"";
  for (int i = 3; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with('/'))
      return ListUsageError{"'" + std::string(argument) + "' is no option: after --batch FILE come only /HP and /n"};
    tail.append(" ").append(argument);
  }
  CommandLineResult read = ReadCommandLine(FetchCommandTail(tail));
  if (const RunError* error = std::get_if<RunError>(&read)) return *error;
  request.options = std::get<JobSettings>(read);
  return request;
}

bool ReadListLine(ListReader& reader) {
  reader.line.clear();
  bool any = false;
  for (int c; (c = std::getc(reader.input)) != EOF;) {
    any = true;
    if (c == '\n') break;
    reader.line.push_back(static_cast<char>(c));
  }
  if (std::ferror(reader.input)) {
    reader.failed = true;
    return false;
  }
  if (!any) return false;
  if (!reader.line.empty() && reader.line.back() == '\r') reader.line.pop_back();
  ++reader.lineNumber;
  return true;
}

std::string LabelTextOfLine(std::string_view line) {
  std::string text(line);
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return text;
}

std::vector<std::string> LabelWarnings(const std::string& text, const BarCode& code, std::string_view printed,
                                       const FamilyFacts& family, float positionCount) {
  std::vector<std::string> warnings;
  for (std::string warning : {FitWarning(text, code, printed, family, positionCount), NoBarsWarning(text, code)})
    if (!warning.empty()) warnings.push_back(std::move(warning));
  return warnings;
}

std::string ListSummaryText(long sent, long blankLines) {
  return Counted(sent, "label", "labels") + " sent, " + Counted(blankLines, "blank line", "blank lines") + " skipped";
}

std::string ListProgressText(long sent, std::optional<long> total) {
  if (!total) return Counted(sent, "label", "labels") + " sent";
  return std::to_string(sent) + " of " + Counted(*total, "label", "labels") + " sent";
}

std::string ListWaitText(long sent, std::optional<long> total) {
  return ListProgressText(sent, total) + ", waiting for the printer to take the end of the job";
}

std::string FitToColumns(std::string_view where, std::string_view message, int columns) {
  constexpr std::string_view kCut = "...";
  // The last column stays free: a character there would move the cursor to
  // the next row on some terminals, and the line would leave its first row.
  const auto room = static_cast<std::size_t>(std::max(columns - 1, 0));
  if (columns <= 0 || where.size() + message.size() <= room) return std::string(where).append(message);
  if (message.size() + kCut.size() >= room) return std::string(message.substr(0, room));
  std::size_t start = where.size() - (room - kCut.size() - message.size());
  // Not inside a UTF-8 character.
  while (start < where.size() && (static_cast<unsigned char>(where[start]) & 0xC0) == 0x80) ++start;
  return std::string(kCut).append(where.substr(start)).append(message);
}

std::string StoppedText(std::string_view signalName, const std::string& text, std::optional<long> notSent) {
  const std::string stopped = "stopped by " + std::string(signalName) + " after the label in hand: ";
  if (notSent) return stopped + NotSentText(text, *notSent);
  return stopped + QuotedText(text) + " is the first label not sent";
}

std::string StoppedReadingText(std::string_view signalName, long sent) {
  return "stopped by " + std::string(signalName) +
         " before this line was read: " + Counted(sent, "label was", "labels were") + " sent, none from this line on";
}

std::string NotSentText(const std::string& text, long notSent) {
  return QuotedText(text) + " is the first label not sent; " + Counted(notSent, "label was", "labels were") +
         " not sent";
}

}  // namespace lumvar
