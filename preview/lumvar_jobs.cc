#include "preview/lumvar_jobs.h"

#include "barcode/bar_string.h"
#include "base/line_end.h"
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

int LineEndsIn(std::string_view part) {
  int count = 0;
  for (std::size_t at = part.find(kLineEnd); at != std::string_view::npos; at = part.find(kLineEnd, at + 2)) ++count;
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
  std::string bytes;
  PrinterChannel channel;
  channel.sink.open = [] { return 0; };
  channel.sink.write = [&bytes](unsigned char byte) {
    bytes.push_back(static_cast<char>(byte));
    return 0;
  };
  for (const std::string& item : line) (void)PrintItem(channel, item);
  (void)SendPrinterByte(channel, static_cast<unsigned char>(kCarriageReturn));
  return bytes;
}

// The job as lumvar's print-out sent it, when the stream holds exactly that
// print-out of a text from the first bar row on. The text is read from the
// text line's first asterisk on, up to each line end in turn until one
// ends the text line: a line end of the channel's width or the line's own,
// and lumvar's print-out of the text read tells which. A line shorter than
// the line width was not broken by it, so the reading stops there.
std::optional<LumvarJob> LumvarsOwnJob(std::string_view stream, const PrinterProfile& profile, std::size_t at,
                                       int blankCount, std::size_t codeText) {
  std::string code;
  std::size_t lineStart = stream.rfind(kLineEnd, codeText);
  lineStart = lineStart == std::string_view::npos ? 0 : lineStart + kLineEnd.size();
  for (std::size_t from = codeText;;) {
    const std::size_t lineEnd = stream.find(kLineEnd, from);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    code.append(stream.substr(from, lineEnd - from));
    if (code.size() >= 2 && code.back() == kAsterisk) {
      const std::string text = code.substr(1, code.size() - 2);
      const BarCode bars = BuildBarString(text);
      const std::string blanks(static_cast<std::size_t>(blankCount), ' ');
      const std::array<PrinterLine, 4> lines = FourPrinterLines(profile, blanks, bars.barString, bars.codeText);
      const std::string printed = PrintedBytes(profile, bars.barString, bars.codeText, static_cast<float>(blankCount));
      // From the first bar row on: the reset line is the run's, not the
      // label's.
      const std::string_view label = std::string_view(printed).substr(printed.find(profile.condensed));
      if (stream.substr(at, label.size()) == label) {
        LumvarJob job;
        job.offset = at;
        job.end = at + label.size() - kLineEnd.size();
        job.text = text;
        job.blankCount = blankCount;
        job.barRowLines = LineEndsIn(label.substr(0, label.size() - SentAsOneLine(lines[3]).size()));
        return job;
      }
    }
    if (lineEnd - lineStart < static_cast<std::size_t>(kLineWidth)) return std::nullopt;
    from = lineStart = lineEnd + kLineEnd.size();
  }
}

}  // namespace

std::optional<LumvarJob> FindNextLumvarJob(std::string_view stream, PrinterFamily family, std::size_t& search) {
  const PrinterProfile& profile = *FactsOf(family).profile;
  // Each job's first bar row begins with the condensed sequence; its text
  // line holds the reset sequence, then "*TEXT*".
  const std::string textStart = std::string(profile.reset) + kAsterisk;
  const std::size_t at = search >= stream.size() ? std::string_view::npos : stream.find(profile.condensed, search);
  const Broken text = at == std::string_view::npos ? Broken{} : FindAcrossLineEnds(stream, textStart, at);
  if (text.at == std::string_view::npos) {
    search = stream.size();
    return std::nullopt;
  }
  int blankCount = 0;
  PassOverBlanks(stream, at + profile.condensed.size(), blankCount);
  const std::size_t codeText = text.end - 1;
  if (std::optional<LumvarJob> own = LumvarsOwnJob(stream, profile, at, blankCount, codeText)) {
    search = own->end;
    return own;
  }
  // Another stream's: its text line as far as its first line end.
  LumvarJob job;
  job.offset = at;
  job.blankCount = blankCount;
  const std::size_t end = stream.find(kCarriageReturn, text.end);
  job.end = end == std::string_view::npos ? stream.size() : end;
  const std::string_view line = stream.substr(text.end, job.end - text.end);
  job.text = std::string(line.substr(0, line.rfind(kAsterisk)));
  // From the first bar row to the text line: one line end for each row.
  const std::size_t lineStart = stream.rfind(kLineEnd, text.at);
  job.barRowLines = LineEndsIn(stream.substr(at, lineStart + 2 - at));
  search = text.at + 1;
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
