#include "app/label_list.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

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

// The typed characters that the test picks, each once, in their order.
std::vector<std::string_view> CharactersPicked(const LabelText& text, bool (*picked)(const TypedCharacter&)) {
  std::vector<std::string_view> typed;
  for (const TypedCharacter& c : SplitTypedText(text.typed, text.encoding)) {
    const std::string_view name = std::string_view(text.typed).substr(c.offset, c.length);
    if (picked(c) && std::find(typed.begin(), typed.end(), name) == typed.end()) typed.push_back(name);
  }
  return typed;
}

// The characters as a message names them, with the verb that agrees:
// "_" draws, "_", "!" draw.
std::string NamedWith(const std::vector<std::string_view>& characters, const char* one, const char* many) {
  std::string names;
  for (const std::string_view name : characters) names.append(names.empty() ? "" : ", ").append(QuotedText(name));
  return names + " " + (characters.size() == 1 ? one : many);
}

std::string NoBarsWarning(const LabelText& text, const BarCode& code) {
  const bool allDraw = std::all_of(text.printed.begin(), text.printed.end(),
                                   [](char c) { return DrawsBars(static_cast<unsigned char>(c)); });
  if (allDraw) return {};
  const auto without = CharactersPicked(text, [](const TypedCharacter& c) { return !DrawsBars(c.printed); });
  const std::string warning = QuotedText(text.typed) + ": " + NamedWith(without, "draws", "draw") + " no bars; ";
  const std::optional<std::string> read = ReadBarString(code.barString);
  return warning + (read ? "the bar code reads " + QuotedText(*read) : "the bar code does not read at all");
}

// The asterisk is the start and stop character: a reader takes the first
// one after the start for the end of the symbol.
std::string InnerAsteriskWarning(const LabelText& text) {
  if (text.printed.find('*') == std::string::npos) return {};
  return QuotedText(text.typed) + ": a \"*\" inside the text ends the bar code there; no reader reads it";
}

// Blanks are Code 39 characters: padding from an export becomes part of
// what a reader reads.
std::string BlanksWarning(const LabelText& text) {
  const std::string_view printed = text.printed;
  if (printed.empty()) return {};  // an empty line is skipped, not printed
  const std::size_t first = printed.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return QuotedText(text.typed) + ": the line holds only blanks; it is printed as a label of " +
           Counted(static_cast<long>(printed.size()), "blank", "blanks") + ", not skipped";
  }
  const long before = static_cast<long>(first);
  const long after = static_cast<long>(printed.size() - 1 - printed.find_last_not_of(' '));
  if (before == 0 && after == 0) return {};
  std::string where;
  if (before > 0) where = "begins with " + Counted(before, "blank", "blanks");
  if (before > 0 && after > 0) where += " and ";
  if (after > 0) where += "ends with " + Counted(after, "blank", "blanks");
  return QuotedText(text.typed) + ": the bar code " + where + ", which a reader reads as part of the text";
}

std::string FitWarning(const std::string& text, const BarCode& code, std::string_view printed,
                       const FamilyFacts& family, float positionCount, bool tall) {
  const PrinterProfile& profile = *family.profile;
  const RowFit fit = FitOfPrintedRows(profile, code, positionCount, printed, tall);
  if (fit == RowFit::kWhole) return {};
  // A bar row broken across printer lines reads as nothing; a whole one may
  // read alone.
  const char* what =
      tall ? "its bar rows are printed apart and may not scan" : "its two bar rows are printed apart and may not scan";
  if (fit == RowFit::kOneRowWhole)
    what = tall ? "some of its bar rows are broken across printer lines, and only the others may scan"
                : "one of its bar rows is broken across printer lines, and only the other may scan";
  if (fit == RowFit::kBroken) what = "its bar rows are broken across printer lines and it will not scan";
  const int blanks = *BlankCountOfLabel(profile, positionCount, tall);
  return QuotedText(text) + " is too long for one printer line: " + std::string(what) + " (" +
         CharactersThatFit(family, blanks, MostCharactersOnOneLine(profile, positionCount, tall), tall) + ")";
}

constexpr int kCtrlZ = 0x1a;
constexpr int kReplacementCharacter = 0xfffd;

int NextByte(ListReader& reader) {
  if (!reader.heldBytes.empty()) {
    const auto byte = static_cast<unsigned char>(reader.heldBytes.front());
    reader.heldBytes.erase(0, 1);
    return byte;
  }
  if (reader.byteLimit && reader.bytesRead >= *reader.byteLimit) return EOF;
  const int byte = std::getc(reader.input);
  if (byte != EOF) ++reader.bytesRead;
  return byte;
}

// Reads as far as the byte-order mark goes; the bytes of any other start
// are held for the first line.
void FindEncoding(ListReader& reader) {
  struct Mark {
    std::string_view bytes;
    ListEncoding encoding;
  };
  static constexpr Mark kMarks[] = {{"\xef\xbb\xbf", ListEncoding::kUtf8},
                                    {"\xff\xfe", ListEncoding::kUtf16Le},
                                    {"\xfe\xff", ListEncoding::kUtf16Be}};
  reader.encoding = ListEncoding::kBytes;
  std::string start;
  for (const Mark& mark : kMarks) {
    while (start.size() < mark.bytes.size() && mark.bytes.starts_with(start)) {
      const int byte = NextByte(reader);
      if (byte == EOF) break;
      start.push_back(static_cast<char>(byte));
    }
    if (start == mark.bytes) {
      reader.encoding = mark.encoding;
      return;
    }
  }
  reader.heldBytes = start;
}

bool IsUtf16(ListEncoding encoding) { return encoding == ListEncoding::kUtf16Le || encoding == ListEncoding::kUtf16Be; }

// A UTF-16 code unit, or EOF; an odd last byte is a unit of its own.
int NextUnit(ListReader& reader) {
  if (reader.heldUnit) return *std::exchange(reader.heldUnit, std::nullopt);
  const int first = NextByte(reader);
  if (first == EOF) return EOF;
  const int second = NextByte(reader);
  if (second == EOF) return kReplacementCharacter;
  return reader.encoding == ListEncoding::kUtf16Le ? first | second << 8 : first << 8 | second;
}

// A byte, or in UTF-16 a code point (U+FFFD for a surrogate without its
// pair); EOF at the end.
int NextCharacter(ListReader& reader) {
  if (reader.heldCharacter) return *std::exchange(reader.heldCharacter, std::nullopt);
  if (!IsUtf16(reader.encoding)) return NextByte(reader);
  const int unit = NextUnit(reader);
  if (unit < 0xd800 || unit > 0xdfff) return unit;
  if (unit >= 0xdc00) return kReplacementCharacter;
  const int low = NextUnit(reader);
  if (low >= 0xdc00 && low <= 0xdfff) return 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
  if (low != EOF) reader.heldUnit = low;
  return kReplacementCharacter;
}

void AppendCharacter(ListReader& reader, int c) {
  std::string& line = reader.line;
  if (!IsUtf16(reader.encoding) || c < 0x80) {
    line.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    line.push_back(static_cast<char>(0xc0 | c >> 6));
    line.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    line.push_back(static_cast<char>(0xe0 | c >> 12));
    line.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3f)));
    line.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    line.push_back(static_cast<char>(0xf0 | c >> 18));
    line.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3f)));
    line.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3f)));
    line.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

}  // namespace

BarCode BuildStyledBarString(std::string_view text, LabelStyle style) {
  return style.check ? BuildCheckedBarString(text) : BuildBarString(text);
}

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
  const std::optional<std::string> path = argc >= 3 ? std::optional<std::string>(argv[2]) : std::nullopt;
  return ReadListCommandLine(path, std::vector<std::string>(argv + std::min(argc, 3), argv + argc), {});
}

ListCommandLine ReadListCommandLine(const std::optional<std::string>& path, const std::vector<std::string>& options,
                                    LabelStyle style) {
  if (!path)
    return ListRefusal{ListUsageError{"--batch needs a FILE of label texts, one a line (- for standard input)"}};
  ListRequest request;
  request.path = *path;
  // The options as a single run's command tail holds them, beside an empty
  // text: the same reader reads them.
  std::string tail = "\"\"";
  for (const std::string& argument : options) {
    if (!argument.starts_with('/'))
      return ListRefusal{ListUsageError{"'" + argument + "' is no option: after --batch FILE come only /HP and /n"}};
    tail.append(" ").append(argument);
  }
  const CommandLineResult read = ReadCommandLine(FetchCommandTail(tail));
  if (!read) return ListRefusal{read.Failure()};
  request.options = **read;
  request.options.style = style;
  return request;
}

bool ReadListLine(ListReader& reader) {
  reader.line.clear();
  if (reader.encoding == ListEncoding::kNotYetKnown) FindEncoding(reader);
  bool any = false;
  for (int c; (c = NextCharacter(reader)) != EOF;) {
    if (std::exchange(reader.lineFeedMayFollow, false) && c == '\n') continue;
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      reader.lineFeedMayFollow = true;
      break;
    }
    if (c == kCtrlZ) {
      const int next = NextCharacter(reader);
      if (next == EOF) {
        any = !reader.line.empty();
        break;
      }
      reader.heldCharacter = next;
    }
    AppendCharacter(reader, c);
    if (reader.line.size() > kLongestListLine) {
      reader.tooLong = true;
      return false;
    }
  }
  if (std::ferror(reader.input)) {
    reader.readError = errno;
    return false;
  }
  if (!any) return false;
  ++reader.lineNumber;
  return true;
}

LabelText LabelTextOfLine(std::string_view line, TypedEncoding encoding) {
  LabelText text{std::string(line), {}, encoding};
  // Only a to z: the original upper-cases no other letter, so "ü" stays
  // code page 437's lower-case 0x81.
  for (char& c : text.typed)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  text.printed = PrintedBytesOfTyped(text.typed, encoding);
  return text;
}

TypedEncoding TypedEncodingOfList(ListEncoding encoding, TypedEncoding ofLocale) {
  const bool marked = encoding == ListEncoding::kUtf8 || IsUtf16(encoding);
  return marked ? TypedEncoding::kUtf8 : ofLocale;
}

std::string MissingCharactersWarning(const LabelText& text) {
  if (text.printed.find(kMissingCharacter) == std::string::npos) return {};
  const auto missing = CharactersPicked(text, [](const TypedCharacter& c) { return c.missing; });
  if (missing.empty()) return {};
  return QuotedText(text.typed) + ": " + NamedWith(missing, "is", "are") +
         " not in code page 437, the printer's characters; printed as " +
         QuotedText(std::string_view(&kMissingCharacter, 1));
}

std::vector<std::string> LabelWarnings(const LabelText& text, const BarCode& code, std::string_view printed,
                                       const FamilyFacts& family, float positionCount, bool tall) {
  std::vector<std::string> warnings;
  for (std::string warning :
       {FitWarning(text.typed, code, printed, family, positionCount, tall), MissingCharactersWarning(text),
        NoBarsWarning(text, code), InnerAsteriskWarning(text), BlanksWarning(text)})
    if (!warning.empty()) warnings.push_back(std::move(warning));
  return warnings;
}

std::string ListSummaryText(long sent, long emptyLines) {
  return Counted(sent, "label", "labels") + " sent, " + Counted(emptyLines, "empty line", "empty lines") + " skipped";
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

std::string DeliveryNote(const PortDelivery& delivery) {
  std::string note;
  if (delivery.wholeJobOnly) {
    note += delivery.acknowledged
                ? "; the spooler did not accept the job whole, so no label of it was printed"
                : "; the spooler did not answer at the end of the job: it may print all of its labels, or none";
  } else if (!delivery.acknowledged && delivery.taken > 0) {
    note += "; the system cannot tell what reached the printer: a label counts as sent once the system took it";
  }
  if (delivery.reset)
    note += "; the printer reset the connection, and it may also have lost labels it had taken but not yet printed";
  return note;
}

std::string EndNotConfirmedText(long sent, const PortDelivery& delivery) {
  return "the printer did not confirm the end of the job: the " + std::to_string(sent) +
         " labels sent may not all have arrived" + DeliveryNote(delivery);
}

void AddLabel(LabelAccount& account, long line, std::string text, std::size_t bytes) {
  account.bytes += bytes;
  account.pending.push_back({account.labels++, line, std::move(text), account.bytes});
}

void ForgetDelivered(LabelAccount& account, const PortDelivery& delivery) {
  std::deque<PendingLabel>& pending = account.pending;
  if (delivery.wholeJobOnly && delivery.delivered < account.bytes) {
    // Whatever the end, the first label is the one to name.
    if (pending.size() > 1) pending.resize(1);
    return;
  }
  while (!pending.empty() && pending.front().end <= delivery.delivered) pending.pop_front();
}

LabelsNotSent FirstLabelNotSent(const LabelAccount& account, const PortDelivery& delivery) {
  for (const PendingLabel& label : account.pending)
    if (label.end > delivery.delivered) return {&label, account.labels - label.index};
  return {};
}

std::string NotSentRestUnreadText(const std::string& text, std::string_view path) {
  return QuotedText(text) + " is the first label not sent; the rest of " +
         (path == "-" ? std::string("standard input") : EscapedSetting(path)) + " was not read";
}

std::string ReadFailureText(const std::string& why, long line, long sent) {
  return "cannot read: " + why + "; no label from line " + std::to_string(line) + " on was sent, " +
         Counted(sent, "label", "labels") + " before it";
}

std::string LineTooLongText() { return "the line is longer than " + std::to_string(kLongestListLine) + " bytes"; }

}  // namespace lumvar
