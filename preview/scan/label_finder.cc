#include "preview/scan/label_finder.h"

#include <array>

#include "barcode/bar_string.h"
#include "base/line_end.h"
#include "printer/label_shape.h"
#include "printer/line_fit.h"
#include "printer/print_out.h"

namespace lumvar::preview {
namespace {

constexpr char kAsterisk = '*';

// Passes over the blanks in front of a bar code and the line ends that the
// channel put between them.
std::size_t PassOverBlanks(std::string_view stream, std::size_t at, int& blanks) {
  for (;;) {
    if (stream.substr(at, 1) == " ") {
      ++blanks;
      ++at;
    } else if (stream.substr(at, 2) == kLineEnd) {
      at += 2;
    } else {
      return at;
    }
  }
}

int LineEndsIn(std::string_view bytes) {
  int count = 0;
  for (std::size_t at = bytes.find(kLineEnd); at != std::string_view::npos; at = bytes.find(kLineEnd, at + 2)) ++count;
  return count;
}

// Where the bytes stand from `from` on, with line ends between any of them:
// the channel's line width breaks a line wherever its last counted byte
// falls, inside a control sequence too. The end of the last byte found.
struct Broken {
  std::size_t at = std::string_view::npos, end = std::string_view::npos;
};

Broken FindAcrossLineEnds(std::string_view stream, std::string_view bytes, std::size_t from) {
  for (std::size_t at = stream.find(bytes[0], from); at != std::string_view::npos; at = stream.find(bytes[0], at + 1)) {
    std::size_t next = at + 1;
    std::size_t matched = 1;
    for (; matched < bytes.size(); ++matched, ++next) {
      while (stream.substr(next, 2) == kLineEnd) next += 2;
      if (next >= stream.size() || stream[next] != bytes[matched]) break;
    }
    if (matched == bytes.size()) return {at, next};
  }
  return {};
}

// The bytes that a line sends through the channel from the start of a
// printer line, its line end too.
std::string SentAsOneLine(const PrinterLine& line) {
  PrintOut out;
  for (const std::string& item : line) PrintItem(out, item);
  SendPrinterByte(out, static_cast<unsigned char>(kCarriageReturn));
  return out.bytes;
}

// The code text of the text line whose code text begins there, as the
// channel sent it from the start of that printer line: each of the
// stream's line ends where the channel breaks the line is passed over, and
// the first one where it does not ends the text line. Nothing when the
// channel would have broken the line where the stream does not, or when
// the bytes from the first bar row to the code text are too few for two
// bar rows of it: each of its characters takes kModuleCount modules in
// each row, two to a glyph.
std::optional<std::string> CodeTextAsSent(std::string_view stream, std::size_t firstRow, std::size_t codeText,
                                          std::size_t& lineEnd) {
  std::size_t at = stream.rfind(kLineEnd, codeText);
  at = at == std::string_view::npos ? 0 : at + kLineEnd.size();
  PrintOut sentOut;  // what the channel sent from there
  const std::string& sent = sentOut.bytes;
  const std::size_t lineStart = at;
  std::string code;
  while (at < stream.size()) {
    if (stream.substr(at, kLineEnd.size()) == kLineEnd) {
      at += kLineEnd.size();
      if (sent.size() == at - lineStart) continue;  // the channel's
      lineEnd = at - kLineEnd.size();
      return code;
    }
    SendPrinterByte(sentOut, static_cast<unsigned char>(stream[at]));
    if (at >= codeText) code.push_back(stream[at]);
    if (code.size() * kModuleCount > codeText - firstRow) return std::nullopt;
    ++at;
    if (sent.size() != at - lineStart && stream.substr(at, kLineEnd.size()) != kLineEnd) return std::nullopt;
  }
  return std::nullopt;
}

// The bar pitch that begins a label's first bar row: a plain one's, and a
// tall one's (the plain one's where the family prints no tall labels).
std::array<std::string_view, 2> FirstRowStarts(const PrinterProfile& profile) {
  const std::string_view plain = ShapeOfLabel(profile, {}, false).barPitch;
  return {plain, profile.tall ? ShapeOfLabel(profile, {}, true).barPitch : plain};
}

// The label as lumvar's print-out sent it, when the stream holds exactly
// that print-out of a text, plain or tall, from the first bar row on.
std::optional<PrintedLabel> LumvarsOwnLabel(std::string_view stream, const PrinterProfile& profile, std::size_t at,
                                            int blankCount, std::size_t codeText) {
  std::size_t lineEnd = 0;
  const std::optional<std::string> code = CodeTextAsSent(stream, at, codeText, lineEnd);
  if (!code || code->size() < 2 || code->back() != kAsterisk) return std::nullopt;
  const std::string text = code->substr(1, code->size() - 2);
  const BarCode bars = BuildBarString(text);
  for (const bool tall : {false, true}) {
    if (tall && !profile.tall) continue;
    const LabelShape shape = ShapeOfLabel(profile, bars.barString, tall);
    const lumvar::Result<std::string> printOut =
        PrintedBytes(profile, bars.barString, bars.codeText, static_cast<float>(blankCount), tall);
    if (!printOut) continue;
    const std::string& printed = *printOut;
    // From the first bar row on: the reset line is the run's, not the label's.
    const std::size_t rowStart = printed.find(shape.barPitch);
    if (rowStart == std::string::npos) continue;
    const std::string_view rows = std::string_view(printed).substr(rowStart);
    if (at + rows.size() != lineEnd + kLineEnd.size() || stream.substr(at, rows.size()) != rows) continue;
    const std::string blanks(static_cast<std::size_t>(blankCount), ' ');
    const std::vector<PrinterLine> lines = LabelPrinterLines(shape, blanks, bars.barString, bars.codeText);
    PrintedLabel label;
    label.offset = at;
    label.end = lineEnd;
    label.text = text;
    label.blankCount = blankCount;
    label.barRowLines = LineEndsIn(rows.substr(0, rows.size() - SentAsOneLine(lines.back()).size()));
    label.tall = tall;
    label.barRows = shape.barRows;
    return label;
  }
  return std::nullopt;
}

// Where the next first bar row begins: at the bar pitch of a label of
// either shape.
std::size_t FindFirstRow(std::string_view stream, const PrinterProfile& profile, std::size_t search,
                         std::string_view& sequence) {
  const std::array<std::string_view, 2> candidates = FirstRowStarts(profile);
  // One pass for both: a list of one kind holds none of the other, and
  // looking for that one to the end for every label would grow with the
  // square of the list.
  const char firsts[] = {candidates[0].front(), candidates[1].front()};
  const std::string_view starts(firsts, sizeof firsts);
  for (std::size_t at = stream.find_first_of(starts, search); at != std::string_view::npos;
       at = stream.find_first_of(starts, at + 1)) {
    for (const std::string_view candidate : candidates) {
      if (stream.substr(at, candidate.size()) == candidate) {
        sequence = candidate;
        return at;
      }
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<PrintedLabel> FindNextPrintedLabel(std::string_view stream, PrinterFamily family, std::size_t& search) {
  const PrinterProfile& profile = *FactsOf(family).profile;
  // Each label's first bar row begins with its shape's bar pitch; its text
  // line holds the reset sequence, then "*TEXT*".
  const std::string textStart = std::string(ShapeOfLabel(profile, {}, false).reset) + kAsterisk;
  std::string_view rowSequence;
  const std::size_t at =
      search >= stream.size() ? std::string_view::npos : FindFirstRow(stream, profile, search, rowSequence);
  const Broken text = at == std::string_view::npos ? Broken{} : FindAcrossLineEnds(stream, textStart, at);
  if (text.at == std::string_view::npos) {
    search = stream.size();
    return std::nullopt;
  }
  int blankCount = 0;
  PassOverBlanks(stream, at + rowSequence.size(), blankCount);
  const std::size_t codeText = text.end - 1;
  if (std::optional<PrintedLabel> own = LumvarsOwnLabel(stream, profile, at, blankCount, codeText)) {
    search = own->end;
    return own;
  }
  // Another stream's: its text line as far as its first line end.
  PrintedLabel label;
  label.offset = at;
  label.blankCount = blankCount;
  const std::size_t end = stream.find(kCarriageReturn, text.end);
  label.end = end == std::string_view::npos ? stream.size() : end;
  const std::string_view line = stream.substr(text.end, label.end - text.end);
  label.text = std::string(line.substr(0, line.rfind(kAsterisk)));
  // From the first bar row to the text line: one line end for each row.
  const std::size_t lineStart = stream.rfind(kLineEnd, text.at);
  label.barRowLines = LineEndsIn(stream.substr(at, lineStart + 2 - at));
  search = text.at + 1;
  return label;
}

std::vector<PrintedLabel> FindPrintedLabels(std::string_view stream, PrinterFamily family) {
  std::vector<PrintedLabel> labels;
  std::size_t search = 0;
  while (std::optional<PrintedLabel> label = FindNextPrintedLabel(stream, family, search))
    labels.push_back(std::move(*label));
  return labels;
}

std::string WhyLabelDoesNotScan(const PrintedLabel& label, PrinterFamily family) {
  if (label.barRowLines <= label.barRows) return {};
  const FamilyFacts& facts = FactsOf(family);
  const std::size_t most = MostCharactersOnOneLine(*facts.profile, static_cast<float>(label.blankCount), label.tall);
  return "its bar rows are split over " + std::to_string(label.barRowLines) + " printer lines instead of " +
         std::to_string(label.barRows) + ": " +
         CharactersThatFit(facts, label.blankCount, most, label.tall, " on a line") + ", and this text has " +
         std::to_string(label.text.size());
}

}  // namespace lumvar::preview
