#include "preview/scan/scan_report.h"

#include "barcode/bar_string.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "preview/layout/page_layout.h"
#include "preview/model/stream_interpreter.h"
#include "preview/scan/label_finder.h"
#include "preview/scan/label_verdict.h"
#include "preview/scan/page_bands.h"
#include "preview/scan/page_ink.h"
#include "preview/scan/page_symbols.h"
#include "printer/epson.h"

namespace lumvar::preview {
namespace {

using Say = std::function<void(const std::string&)>;

// A band laid out, and the labels whose cells it holds.
struct InkedBand {
  std::size_t page = 0;
  InkedPage inked;
  std::vector<std::size_t> ties;
};

InkedBand InkBand(PageBand band, const Paper& paper) {
  const PrintedPage cells{std::move(band.cells)};
  return {band.page, InkPage(LayOutPage(cells, paper)), std::move(band.ties)};
}

// What to do with the bands that a part of the stream closed; the others
// are still open, and the stream's bytes before interpreted are done.
using BandTaker = std::function<std::optional<Failure>(std::vector<PageBand>& closed, const PageBands& open,
                                                       std::size_t interpreted)>;

// Prints the stream a part at a time, page by page as the run's paper has
// them, and hands on the bands as they close.
std::optional<Failure> PrintInBands(const ScanRequest& request, const TieOfOffset& tieOf, const BandTaker& take) {
  StreamInterpreter run = StartInterpreting(request.stream, request.family, request.paper);
  PrintedPart part;
  PageBands bands;
  std::vector<PageBand> closed;
  do {
    if (std::optional<Failure> failure = InterpretPart(run, part)) return failure;
    closed.clear();
    TakePart(bands, part, tieOf, closed);
    if (std::optional<Failure> failure = take(closed, bands, part.interpreted)) return failure;
  } while (!part.streamEnds);
  return std::nullopt;
}

Result<int> ReportPages(const ScanRequest& request, BarCodeScanner& scanner, const Say& say) {
  const Paper paper = ScanPaper(request.paper);
  PageScan scan;
  scan.streamBytes = request.stream.size();
  const std::optional<Failure> failure = PrintInBands(
      request, [](std::size_t) { return kNoTie; },
      [&](std::vector<PageBand>& closed, const PageBands&, std::size_t) -> std::optional<Failure> {
        for (PageBand& band : closed) {
          const std::size_t page = band.page;
          if (std::optional<Failure> refused = ScanPagePart(InkBand(std::move(band), paper).inked, page, scanner, scan))
            return refused;
        }
        return std::nullopt;
      });
  if (failure) return *failure;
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

// The labels found ahead of the scan, from the first not yet told.
struct FoundLabels {
  std::string_view stream;
  PrinterFamily family = PrinterFamily::kEpson;
  std::size_t search = 0;           // where the next one is looked for
  std::deque<PrintedLabel> jobs{};  // the labels numbered first and on
  std::size_t first = 0;            // from 0
};

// The label of that number, found as far as needed; null when the stream
// holds no such label, or when it was told already.
const PrintedLabel* LabelNumbered(FoundLabels& labels, std::size_t number) {
  if (number < labels.first) return nullptr;
  while (labels.jobs.size() <= number - labels.first) {
    std::optional<PrintedLabel> job = FindNextPrintedLabel(labels.stream, labels.family, labels.search);
    if (!job) return nullptr;
    labels.jobs.push_back(std::move(*job));
  }
  return &labels.jobs[number - labels.first];
}

// A label printed with its check character: whether its last character is
// the one that the characters before it give. A scanner set to check it
// rejects a label whose check character is wrong.
void JudgeCheckCharacter(const PrintedLabel& job, LabelVerdict& verdict) {
  if (job.text.empty()) {
    verdict.notes.push_back("it has no check character");
    return;
  }
  const std::string data = job.text.substr(0, job.text.size() - 1);
  const char found = job.text.back(), right = CheckCharacter(data);
  verdict.checkCharacter =
      std::string("its check character \"") + found + "\" is " + (found == right ? "right" : "wrong");
  if (found != right)
    verdict.notes.push_back("the check character of \"" + data + "\" is \"" + right +
                            "\"; a scanner set to check it rejects this label");
}

void SayVerdict(std::size_t number, const PrintedLabel& job, const LabelVerdict& verdict, const Say& say) {
  std::string line = "label " + std::to_string(number) + " at byte " + std::to_string(job.offset) + ": \"" + job.text +
                     (verdict.scans ? "\" scans" : "\" does not scan");
  if (!verdict.checkCharacter.empty()) line += ", " + verdict.checkCharacter;
  if (!verdict.reason.empty()) line += ": " + verdict.reason;
  say(line);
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
  std::size_t tieCursor = 0;      // the label that the next cell's byte may belong to
  std::deque<InkedBand> bands{};  // closed, and holding labels not yet told
  std::size_t scanning = 0, unnoted = 0;
};

std::size_t TieOf(LabelScan& scan, std::size_t offset) {
  scan.tieCursor = std::max(scan.tieCursor, scan.labels.first);
  for (;;) {
    const PrintedLabel* job = LabelNumbered(scan.labels, scan.tieCursor);
    if (!job) return kNoTie;
    if (offset < job->end) return offset >= job->offset ? scan.tieCursor : kNoTie;
    ++scan.tieCursor;
  }
}

void TellLabel(LabelScan& scan, const PrintedLabel& job, std::size_t number) {
  std::vector<const InkedPage*> own;
  for (const InkedBand& band : scan.bands)
    if (std::binary_search(band.ties.begin(), band.ties.end(), number)) own.push_back(&band.inked);
  LabelVerdict verdict = JudgeLabel(IndexInk(std::move(own)), job, scan.request.family, scan.scanner);
  if (scan.request.check) JudgeCheckCharacter(job, verdict);
  SayVerdict(number + 1, job, verdict, scan.say);
  if (verdict.scans) ++scan.scanning;
  if (verdict.scans && verdict.notes.empty()) ++scan.unnoted;
}

// Tells each label in turn whose bytes are all printed and whose bands are
// all closed; with no bands open, every label that is left.
void TellReadyLabels(LabelScan& scan, const PageBands* open, std::size_t interpreted) {
  for (;;) {
    const std::size_t number = scan.labels.first;
    const PrintedLabel* job = LabelNumbered(scan.labels, number);
    if (!job) return;
    if (open && (interpreted < job->end || HoldsTie(*open, number))) return;
    TellLabel(scan, *job, number);
    scan.labels.jobs.pop_front();
    ++scan.labels.first;
    std::erase_if(scan.bands, [&scan](const InkedBand& band) { return band.ties.back() < scan.labels.first; });
  }
}

Result<int> ReportLabels(const ScanRequest& request, BarCodeScanner& scanner, const Say& say) {
  LabelScan scan{.request = request,
                 .scanner = scanner,
                 .say = say,
                 .paper = ScanPaper(request.paper),
                 .labels = {.stream = request.stream, .family = request.family}};
  const std::optional<Failure> failure = PrintInBands(
      request, [&scan](std::size_t offset) { return TieOf(scan, offset); },
      [&scan](std::vector<PageBand>& closed, const PageBands& open, std::size_t interpreted) -> std::optional<Failure> {
        for (PageBand& band : closed)
          if (!band.ties.empty()) scan.bands.push_back(InkBand(std::move(band), scan.paper));
        TellReadyLabels(scan, &open, interpreted);
        return std::nullopt;
      });
  if (failure) return *failure;
  TellReadyLabels(scan, nullptr, request.stream.size());
  const std::size_t count = scan.labels.first;
  std::string summary = std::to_string(scan.scanning) + " of " + std::to_string(count) + " labels scan";
  if (scan.unnoted < scan.scanning) summary += ", " + std::to_string(scan.unnoted) + " of them to every recommendation";
  say(summary);
  return scan.scanning == count && (!request.strict || scan.unnoted == scan.scanning) ? kAllScan : kNotAllScan;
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
