#include "preview/scan/scan_report.h"

#include "barcode/bar_string.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "preview/layout/page_layout.h"
#include "preview/model/stream_interpreter.h"
#include "preview/scan/grade/grade_scale.h"
#include "preview/scan/label_finder.h"
#include "preview/scan/label_grade.h"
#include "preview/scan/label_verdict.h"
#include "preview/scan/page_bands.h"
#include "preview/scan/page_ink.h"
#include "preview/scan/page_symbols.h"
#include "printer/epson.h"

namespace lumvar::preview {
namespace {

using Say = std::function<void(const std::string&)>;

// A band laid out, and the numbers of the labels whose cells it holds.
struct InkedBand {
  std::size_t page = 0;
  InkedPage inked;
  std::vector<std::size_t> labels;
};

InkedBand InkBand(PageBand band, const Paper& paper) {
  const PrintedPage cells{std::move(band.cells)};
  return {band.page, InkPage(LayOutPage(cells, paper)), std::move(band.labels)};
}

// What to do with the bands that a chunk of the stream closed; the others
// are still open, and the stream's bytes before interpreted are done.
using BandTaker =
    std::function<Result<Done>(std::vector<PageBand>& closed, const PageBands& open, std::size_t interpreted)>;

// Prints the stream a chunk at a time, page by page as the run's paper has
// them, and hands on the bands as they close. This is the scan's own pass
// through the stream, after the picture's: a picture lays out whole pages,
// cut to their print on endless paper, while the scan lays out bands, on
// uncut paper, each held only until its labels are told.
Result<Done> PrintInBands(const ScanRequest& request, const LabelOfOffset& labelOf, const BandTaker& take) {
  StreamInterpreter run = StartInterpreting(request.stream, request.family, request.paper);
  PrintedChunk chunk;
  PageBands bands;
  std::vector<PageBand> closed;
  do {
    if (Result<Done> done = InterpretChunk(run, chunk); std::holds_alternative<Failure>(done)) return done;
    closed.clear();
    TakeChunk(bands, chunk, labelOf, closed);
    if (Result<Done> taken = take(closed, bands, chunk.interpreted); std::holds_alternative<Failure>(taken))
      return taken;
  } while (!chunk.streamEnds);
  return Done{};
}

Result<int> ReportPages(const ScanRequest& request, BarCodeScanner& scanner, const Say& say) {
  const Paper paper = ScanPaper(request.paper);
  PageScan scan;
  scan.streamBytes = request.stream.size();
  const Result<Done> scanned = PrintInBands(
      request, [](std::size_t) { return kNoLabel; },
      [&](std::vector<PageBand>& closed, const PageBands&, std::size_t) -> Result<Done> {
        for (PageBand& band : closed) {
          const std::size_t page = band.page;
          if (Result<Done> done = ScanPageBand(InkBand(std::move(band), paper).inked, page, scanner, scan);
              std::holds_alternative<Failure>(done))
            return done;
        }
        return Done{};
      });
  if (const Failure* failure = std::get_if<Failure>(&scanned)) return *failure;
  for (const PageSymbol& symbol : scan.symbols)
    say("page " + std::to_string(symbol.page + 1) + ": \"" + symbol.text + "\" scans");
  if (scan.symbols.empty()) {
    say("no bar code found");
    return kNotAllScan;
  }
  say("no label of lumvar's found; " + std::to_string(scan.symbols.size()) +
      (scan.symbols.size() == 1 ? " bar code scans" : " bar codes scan"));
  return kAllScan;
}

// "1.5": a grade as the options give it, to one decimal.
std::string GradeFigure(double grade) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.1f", grade);
  return text;
}

// The labels found ahead of the scan, from the first not yet told.
struct FoundLabels {
  std::string_view stream;
  PrinterFamily family = PrinterFamily::kEpson;
  std::size_t search = 0;            // where the next one is looked for
  std::deque<PrintedLabel> ahead{};  // the labels numbered first and on
  std::size_t first = 0;             // from 0
};

// The label of that number, found as far as needed; null when the stream
// holds no such label, or when it was told already.
const PrintedLabel* LabelNumbered(FoundLabels& labels, std::size_t number) {
  if (number < labels.first) return nullptr;
  while (labels.ahead.size() <= number - labels.first) {
    std::optional<PrintedLabel> label = FindNextPrintedLabel(labels.stream, labels.family, labels.search);
    if (!label) return nullptr;
    labels.ahead.push_back(std::move(*label));
  }
  return &labels.ahead[number - labels.first];
}

// A label printed with its check character: whether its last character is
// the one that the characters before it give. A scanner set to check it
// rejects a label whose check character is wrong.
void JudgeCheckCharacter(const PrintedLabel& label, LabelVerdict& verdict) {
  if (label.text.empty()) {
    verdict.notes.push_back("it has no check character");
    return;
  }
  const std::string data = label.text.substr(0, label.text.size() - 1);
  const char found = label.text.back(), right = CheckCharacter(data);
  verdict.checkCharacter =
      std::string("its check character \"") + found + "\" is " + (found == right ? "right" : "wrong");
  if (found != right)
    verdict.notes.push_back("the check character of \"" + data + "\" is \"" + right +
                            "\"; a scanner set to check it rejects this label");
}

void SayVerdict(std::size_t number, const PrintedLabel& label, const LabelVerdict& verdict,
                const std::optional<LabelGrade>& grade, const Say& say) {
  std::string line = "label " + std::to_string(number) + " at byte " + std::to_string(label.offset) + ": \"" +
                     label.text + (verdict.scans ? "\" scans" : "\" does not scan");
  if (!verdict.checkCharacter.empty()) line += ", " + verdict.checkCharacter;
  if (!verdict.reason.empty()) line += ": " + verdict.reason;
  say(line);
  if (grade)
    for (const std::string& told : DescribeLabelGrade(*grade)) say("  " + told);
  if (verdict.symbol) say("  " + DescribeSymbol(*verdict.symbol));
  for (const std::string& note : verdict.notes) say("  note: " + note);
}

// The scan of lumvar's labels: each told as soon as its bands are closed.
struct LabelScan {
  const ScanRequest& request;
  BarCodeScanner& scanner;
  const Say& say;
  Paper paper;
  FoundLabels labels;
  std::size_t labelCursor = 0;    // the label that the next cell's byte may belong to
  std::deque<InkedBand> bands{};  // closed, and holding labels not yet told
  std::size_t scanning = 0, unnoted = 0;
  std::size_t graded = 0;  // of those that scan, as high as --min-grade asks
};

std::size_t LabelOf(LabelScan& scan, std::size_t offset) {
  scan.labelCursor = std::max(scan.labelCursor, scan.labels.first);
  for (;;) {
    const PrintedLabel* label = LabelNumbered(scan.labels, scan.labelCursor);
    if (!label) return kNoLabel;
    if (offset < label->end) return offset >= label->offset ? scan.labelCursor : kNoLabel;
    ++scan.labelCursor;
  }
}

Result<Done> TellLabel(LabelScan& scan, const PrintedLabel& label, std::size_t number) {
  std::vector<const InkedPage*> own;
  for (const InkedBand& band : scan.bands)
    if (std::binary_search(band.labels.begin(), band.labels.end(), number)) own.push_back(&band.inked);
  Result<LabelVerdict> judged = JudgeLabel(IndexInk(std::move(own)), label, scan.request.family, scan.scanner);
  if (const Failure* failure = std::get_if<Failure>(&judged)) return *failure;
  LabelVerdict& verdict = std::get<LabelVerdict>(judged);
  if (scan.request.check) JudgeCheckCharacter(label, verdict);
  std::optional<LabelGrade> grade;
  if (verdict.symbol) grade = PredictLabelGrade(verdict.bars, *verdict.symbol, scan.request.model);
  SayVerdict(number + 1, label, verdict, grade, scan.say);
  if (verdict.scans) ++scan.scanning;
  if (verdict.scans && verdict.notes.empty()) ++scan.unnoted;
  if (verdict.scans && grade && scan.request.minGrade &&
      grade::MeetsMinGrade(grade->symbol.grade, *scan.request.minGrade))
    ++scan.graded;
  return Done{};
}

// Tells each label in turn whose bytes are all printed and whose bands are
// all closed; with no bands open, every label that is left.
Result<Done> TellReadyLabels(LabelScan& scan, const PageBands* open, std::size_t interpreted) {
  for (;;) {
    const std::size_t number = scan.labels.first;
    const PrintedLabel* label = LabelNumbered(scan.labels, number);
    if (!label) return Done{};
    if (open && (interpreted < label->end || HoldsLabel(*open, number))) return Done{};
    if (Result<Done> told = TellLabel(scan, *label, number); std::holds_alternative<Failure>(told)) return told;
    scan.labels.ahead.pop_front();
    ++scan.labels.first;
    std::erase_if(scan.bands, [&scan](const InkedBand& band) { return band.labels.back() < scan.labels.first; });
  }
}

Result<int> ReportLabels(const ScanRequest& request, BarCodeScanner& scanner, const Say& say) {
  LabelScan scan{.request = request,
                 .scanner = scanner,
                 .say = say,
                 .paper = ScanPaper(request.paper),
                 .labels = {.stream = request.stream, .family = request.family}};
  Result<Done> scanned = PrintInBands(
      request, [&scan](std::size_t offset) { return LabelOf(scan, offset); },
      [&scan](std::vector<PageBand>& closed, const PageBands& open, std::size_t interpreted) -> Result<Done> {
        for (PageBand& band : closed)
          if (!band.labels.empty()) scan.bands.push_back(InkBand(std::move(band), scan.paper));
        return TellReadyLabels(scan, &open, interpreted);
      });
  if (std::holds_alternative<Done>(scanned)) scanned = TellReadyLabels(scan, nullptr, request.stream.size());
  if (const Failure* failure = std::get_if<Failure>(&scanned)) return *failure;
  const std::size_t count = scan.labels.first;
  std::string summary = std::to_string(scan.scanning) + " of " + std::to_string(count) + " labels scan";
  if (scan.unnoted < scan.scanning) summary += ", " + std::to_string(scan.unnoted) + " of them to every recommendation";
  if (request.minGrade)
    summary += ", " + std::to_string(scan.graded) + " of them graded " + GradeFigure(*request.minGrade) + " or better";
  say(summary);
  const bool gradesMet = !request.minGrade || scan.graded == scan.scanning;
  return scan.scanning == count && (!request.strict || scan.unnoted == scan.scanning) && gradesMet ? kAllScan
                                                                                                   : kNotAllScan;
}

}  // namespace

// Endless paper, of either family, is measured as an Epson's forms.
Paper ScanPaper(const Paper& paper) { return paper.Endless() ? Paper{&kEpsonForms} : paper; }

Result<int> ReportScan(const ScanRequest& request, BarCodeScanner& scanner, const Say& say) {
  std::size_t search = 0;
  if (!FindNextPrintedLabel(request.stream, request.family, search)) return ReportPages(request, scanner, say);
  return ReportLabels(request, scanner, say);
}

}  // namespace lumvar::preview
