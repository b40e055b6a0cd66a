#include "preview/lumvar_jobs.h"

#include "base/line_end.h"
#include "printer/line_fit.h"

namespace lumvar::preview {
namespace {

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

int LineEndsIn(std::string_view part) {
  int count = 0;
  for (std::size_t at = part.find(kLineEnd); at != std::string_view::npos; at = part.find(kLineEnd, at + 2)) ++count;
  return count;
}

}  // namespace

std::optional<LumvarJob> FindNextLumvarJob(std::string_view stream, PrinterFamily family, std::size_t& search) {
  const PrinterProfile& profile = *FactsOf(family).profile;
  // Each job's first bar row begins with the condensed sequence; its text
  // line holds the reset sequence, then "*TEXT*".
  const std::string textStart = std::string(profile.reset) + "*";
  const std::size_t at = search >= stream.size() ? std::string_view::npos : stream.find(profile.condensed, search);
  const std::size_t text = at == std::string_view::npos ? at : stream.find(textStart, at);
  if (text == std::string_view::npos) {
    search = stream.size();
    return std::nullopt;
  }
  LumvarJob job;
  job.offset = at;
  PassOverBlanks(stream, at + profile.condensed.size(), job.blankCount);
  const std::size_t end = stream.find('\r', text);
  job.end = end == std::string_view::npos ? stream.size() : end;
  const std::string_view line = stream.substr(text + textStart.size(), end - (text + textStart.size()));
  job.text = std::string(line.substr(0, line.rfind('*')));
  // From the first bar row to the text line: one line end for each row.
  const std::size_t lineStart = stream.rfind(kLineEnd, text);
  job.barRowLines = LineEndsIn(stream.substr(at, lineStart + 2 - at));
  search = text + 1;
  return job;
}

std::vector<LumvarJob> FindLumvarJobs(std::string_view stream, PrinterFamily family) {
  std::vector<LumvarJob> jobs;
  std::size_t search = 0;
  while (std::optional<LumvarJob> job = FindNextLumvarJob(stream, family, search)) jobs.push_back(std::move(*job));
  return jobs;
}

std::string WhyJobDoesNotScan(const LumvarJob& job, PrinterFamily family) {
  if (job.barRowLines <= 2) return {};
  const FamilyFacts& facts = FactsOf(family);
  const std::size_t most = MostCharactersOnOneLine(*facts.profile, static_cast<float>(job.blankCount));
  return "its bar rows are split over " + std::to_string(job.barRowLines) + " printer lines instead of 2: at /" +
         std::to_string(job.blankCount) + " at most " + std::to_string(most) + " characters fit on a line with the " +
         std::string(facts.title) + " profile, and this text has " + std::to_string(job.text.size());
}

}  // namespace lumvar::preview
