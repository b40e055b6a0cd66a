#include "preview/scan_report.h"

#include "preview/label_scan.h"
#include "preview/lumvar_jobs.h"
#include "preview/page_ink.h"
#include "preview/page_scan.h"

namespace lumvar::preview {
namespace {

// Continuous forms for an 80-column printer, as wide as a letter sheet,
// with no end below.
constexpr PaperFormat kEndlessForms = {"endless", kLetterPaper.width, 1e6, kLetterPaper.logicalPageLeft};

using Say = std::function<void(const std::string&)>;

void SayVerdict(std::size_t number, const LumvarJob& job, const LabelVerdict& verdict, const Say& say) {
  std::string line = "label " + std::to_string(number) + " at byte " + std::to_string(job.offset) + ": \"" + job.text +
                     (verdict.scans ? "\" scans" : "\" does not scan");
  if (!verdict.reason.empty()) line += ": " + verdict.reason;
  say(line);
  if (verdict.symbol) say("  " + DescribeSymbol(*verdict.symbol));
  for (const std::string& note : verdict.notes) say("  note: " + note);
}

Result<int> ReportPages(const InkedPages& pages, BarCodeScanner& scanner, const Say& say) {
  Result<std::vector<PageSymbol>> scanned = ScanPages(pages, scanner);
  if (const Failure* failure = std::get_if<Failure>(&scanned)) return *failure;
  const std::vector<PageSymbol>& symbols = std::get<std::vector<PageSymbol>>(scanned);
  for (const PageSymbol& symbol : symbols)
    say("page " + std::to_string(symbol.page + 1) + ": \"" + symbol.text + "\" scans");
  if (symbols.empty()) {
    say("no bar code found");
    return kNotAllScan;
  }
  say("no label of lumvar's found; " + std::to_string(symbols.size()) +
      (symbols.size() == 1 ? " bar code scans" : " bar codes scan"));
  return kAllScan;
}

}  // namespace

Paper ScanPaper(const Paper& paper) { return paper.Endless() ? Paper{&kEndlessForms} : paper; }

Result<int> ReportScan(const ScanRequest& request, BarCodeScanner& scanner, const Say& say) {
  const InkedPages pages = IndexInk(*request.pages);
  const std::vector<LumvarJob> jobs = FindLumvarJobs(request.stream, request.family);
  if (jobs.empty()) return ReportPages(pages, scanner, say);
  std::size_t scanning = 0, unnoted = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const LabelVerdict verdict = JudgeLabel(pages, jobs[i], request.family, scanner);
    SayVerdict(i + 1, jobs[i], verdict, say);
    if (verdict.scans) ++scanning;
    if (verdict.scans && verdict.notes.empty()) ++unnoted;
  }
  std::string summary = std::to_string(scanning) + " of " + std::to_string(jobs.size()) + " labels scan";
  if (unnoted < scanning) summary += ", " + std::to_string(unnoted) + " of them to every recommendation";
  say(summary);
  return scanning == jobs.size() && (!request.strict || unnoted == scanning) ? kAllScan : kNotAllScan;
}

}  // namespace lumvar::preview
