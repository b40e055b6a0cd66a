#include "preview/filter_job.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/line_end.h"
#include "preview/model/stream_interpreter.h"
#include "preview/picture/pdf_writer.h"
#include "preview/scan/label_finder.h"
#include "printer/label_shape.h"
#include "printer/sheet_breaks.h"

namespace lumvar::preview {
namespace {

// A plain label's shape in the family.
LabelShape PlainLabel(PrinterFamily family) { return ShapeOfLabel(*FactsOf(family).profile, {}, false); }

// A label's reset line: a line end, the reset sequence, a line end.
std::string ResetLine(PrinterFamily family) {
  return std::string(kLineEnd) + std::string(PlainLabel(family).reset) + std::string(kLineEnd);
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Sizes of the same sheet differ by no more than rounding to whole
// millimetres or hundredths of an inch.
constexpr double kSameSize = 0.02;
// A sheet smaller than this leaves a LaserJet's text area no room for a
// label; PDF allows no larger one than kMostPdfPageInches.
constexpr double kLeastSheetInches = 2;

std::optional<double> NumberOf(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The size at the end of a self-describing media name ("..._WxHin" or
// "..._WxHmm"), in inches.
std::optional<PaperFormat> SizeOfMediaName(std::string_view name) {
  const std::size_t last = name.rfind('_');
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view size = name.substr(last + 1);
  double unit = 0;
  if (size.ends_with("in")) {
    unit = 1;
  } else if (size.ends_with("mm")) {
    unit = 1 / kMillimetresPerInch;
  } else {
    return std::nullopt;
  }
  size.remove_suffix(2);
  const std::size_t x = size.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<double> width = NumberOf(size.substr(0, x)), height = NumberOf(size.substr(x + 1));
  if (!width || !height) return std::nullopt;
  // Nameless: the name is the options', which the sheet outlives.
  PaperFormat format{{}, *width * unit, *height * unit, kLetterPaper.logicalPageLeft};
  const auto fits = [](double side) { return side >= kLeastSheetInches && side <= kMostPdfPageInches; };
  if (!fits(format.width) || !fits(format.height)) return std::nullopt;
  return format;
}

// The sheet that one media keyword names.
std::optional<PaperFormat> SheetNamed(std::string_view name) {
  for (const PaperFormat& format : kPaperFormats)
    if (SameWord(format.name, name)) return format;
  const std::optional<PaperFormat> size = SizeOfMediaName(name);
  if (!size) return std::nullopt;
  for (const PaperFormat& format : kPaperFormats)
    if (std::abs(format.width - size->width) <= kSameSize && std::abs(format.height - size->height) <= kSameSize)
      return format;
  return size;
}

// Where the search for a label that straddles a sheet's end stands: the
// stream from a place that prints at the top of a sheet on, and the first
// label there.
struct StraddleSearch {
  std::size_t from = 0;
  std::size_t firstLabel = 0;
  bool moved = false;  // the first label was put at the sheet's top already: it cannot be helped
};

// The first label from the search's start whose printed bytes lie on two
// sheets. The interpretation stops there: what follows is interpreted again
// once the label has moved, since a form feed before it moves everything
// after it.
Result<std::optional<std::size_t>> FindStraddlingLabel(std::string_view stream, const std::vector<PrintedLabel>& labels,
                                                       const StraddleSearch& search, PrinterFamily family,
                                                       const Paper& paper) {
  StreamInterpreter run = StartInterpreting(stream.substr(search.from), family, paper);
  PrintedChunk chunk;
  std::size_t label = search.firstLabel;
  constexpr std::size_t kNoPage = SIZE_MAX;
  std::size_t labelPage = kNoPage;  // where the label's first cell went
  do {
    if (Result<Done> done = InterpretChunk(run, chunk); const Failure* failure = std::get_if<Failure>(&done))
      return *failure;
    for (const PrintedCell& cell : chunk.cells) {
      const std::size_t offset = search.from + cell.offset;
      while (label < labels.size() && offset >= labels[label].end) {
        ++label;
        labelPage = kNoPage;
      }
      if (label == labels.size()) return std::nullopt;
      if (offset < labels[label].offset) continue;  // between labels
      if (labelPage == kNoPage) labelPage = chunk.page;
      if (labelPage != chunk.page && !(search.moved && label == search.firstLabel)) return label;
    }
  } while (!chunk.streamEnds);
  return std::nullopt;
}

}  // namespace

std::string LabelStart(PrinterFamily family) { return ResetLine(family) + std::string(PlainLabel(family).barPitch); }

std::vector<std::string> LumvarStreamStarts(PrinterFamily family) {
  std::vector<std::string> starts = {LabelStart(family)};
  if (!FactsOf(family).continuousPaper)
    starts.push_back(std::string(FactsOf(family).profile->sheetReset) + LabelStart(family));
  return starts;
}

std::optional<PrinterFamily> LumvarStreamFamily(std::string_view stream) {
  for (const FamilyFacts& facts : kPrinterFamilies)
    for (const std::string& start : LumvarStreamStarts(facts.family))
      if (stream.starts_with(start)) return facts.family;
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ReadJobOptions(std::string_view options) {
  std::vector<std::pair<std::string, std::string>> read;
  std::size_t at = 0;
  while (at < options.size()) {
    if (IsBlank(options[at])) {
      ++at;
      continue;
    }
    std::string name;
    while (at < options.size() && !IsBlank(options[at]) && options[at] != '=') name.push_back(options[at++]);
    if (at >= options.size() || options[at] != '=') {
      read.emplace_back(std::move(name), "true");
      continue;
    }
    ++at;
    std::string value;
    char quote = 0;
    for (; at < options.size() && (quote != 0 || !IsBlank(options[at])); ++at) {
      const char c = options[at];
      if (c == '\\' && at + 1 < options.size()) {
        value.push_back(options[++at]);
      } else if (quote != 0 && c == quote) {
        quote = 0;
      } else if (quote == 0 && (c == '\'' || c == '"')) {
        quote = c;
      } else {
        value.push_back(c);
      }
    }
    read.emplace_back(std::move(name), std::move(value));
  }
  return read;
}

JobSheet ChooseJobSheet(const std::vector<std::pair<std::string, std::string>>& options) {
  JobSheet sheet{kPaperFormats[0], {}};
  for (const char* option : {"media", "PageSize"}) {
    const auto given =
        std::find_if(options.begin(), options.end(), [option](const auto& o) { return o.first == option; });
    if (given == options.end()) continue;
    // media may list a size with a type and a source: "A4,plain,tray1".
    std::string_view keywords = given->second;
    while (!keywords.empty()) {
      const std::size_t comma = std::min(keywords.find(','), keywords.size());
      if (const std::optional<PaperFormat> format = SheetNamed(keywords.substr(0, comma))) {
        sheet.format = *format;
        return sheet;
      }
      keywords.remove_prefix(std::min(comma + 1, keywords.size()));
    }
    sheet.warning = option + std::string(" \"") + given->second + "\" names no sheet size";
    return sheet;
  }
  return sheet;
}

Result<std::string> KeepLabelsOnSheets(std::string stream, PrinterFamily family, const Paper& paper) {
  const std::vector<PrintedLabel> labels = FindPrintedLabels(stream, family);
  const std::string resetLine = ResetLine(family);
  // Where a label begins: its reset line too goes to the next sheet.
  const auto startOf = [&](const PrintedLabel& label) {
    const std::size_t at = label.offset;
    const bool afterReset =
        at >= resetLine.size() && stream.compare(at - resetLine.size(), resetLine.size(), resetLine) == 0;
    return afterReset ? at - resetLine.size() : at;
  };
  std::vector<std::size_t> breaks;  // where form feeds go, in the stream as it came
  StraddleSearch search;
  for (;;) {
    Result<std::optional<std::size_t>> found = FindStraddlingLabel(stream, labels, search, family, paper);
    if (const Failure* failure = std::get_if<Failure>(&found)) return *failure;
    const std::optional<std::size_t> label = std::get<std::optional<std::size_t>>(found);
    if (!label) break;
    // A form feed puts the label at the top of a sheet: what follows it
    // prints as from the stream's start, and is searched from there.
    breaks.push_back(startOf(labels[*label]));
    search = {breaks.back(), *label, true};
  }
  for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) stream.insert(*at, 1, kFormFeed);
  return stream;
}

}  // namespace lumvar::preview
