// lumvartopdf: the CUPS filter that prints lumvar's streams on any printer,
// as the PDF of the sheets that the stream's printer would print, at 1:1.
//   lumvartopdf JOB USER TITLE COPIES OPTIONS [FILE]
// It reads FILE or standard input and writes the PDF to standard output;
// standard error carries the INFO:, WARNING: and ERROR: lines that CUPS
// shows in the job's state.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <variant>

#include "preview/filter_job.h"
#include "preview/layout/page_feed.h"
#include "preview/picture/pdf_writer.h"
#include "preview/picture/text_font.h"
#include "preview/preview_files.h"
#include "preview/scan/label_finder.h"

namespace lumvar::preview {
namespace {

constexpr int kFilterFailed = 1;

// Set by SIGTERM, when CUPS cancels the job: the page in hand is finished
// and the PDF closed after it.
volatile std::sig_atomic_t stopAsked = 0;

void AskToStop(int /*signal*/) { stopAsked = 1; }

void Say(const char* level, const std::string& text) { (void)std::fprintf(stderr, "%s: %s\n", level, text.c_str()); }

int Fail(const std::string& cause) {
  Say("ERROR", cause);
  return kFilterFailed;
}

// The number of copies, when the filter is to make them.
std::optional<int> CopiesNamed(const std::string& text) {
  int copies = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || copies > 99'999) return std::nullopt;
    copies = copies * 10 + (c - '0');
  }
  if (copies < 1) return std::nullopt;
  return copies;
}

// The pages that many times over, until CUPS asks the filter to stop: then
// no page after the one in hand.
struct CopiedPages {
  const PageFeed* pages = nullptr;
  int copies = 1;
  bool stopped = false;
  std::size_t drawn = 0;  // in the last pass
};

PageFeed FeedCopies(CopiedPages& copied) {
  return [&copied](const PageVisitor& visit) -> Result<Done> {
    copied.drawn = 0;
    for (int copy = 0; copy < copied.copies; ++copy) {
      Result<Done> visited = (*copied.pages)([&](const PageDrawing& page) -> Result<Done> {
        if (Result<Done> done = visit(page); std::holds_alternative<Failure>(done)) return done;
        ++copied.drawn;
        if (stopAsked == 0) return Done{};
        copied.stopped = true;
        return Failure{"stopped"};
      });
      if (copied.stopped) return Done{};
      if (std::holds_alternative<Failure>(visited)) return visited;
    }
    return Done{};
  };
}

std::string SheetName(const PaperFormat& sheet) {
  char size[64];
  (void)std::snprintf(size, sizeof size, "%.2f x %.2f in", sheet.width, sheet.height);
  return sheet.name.empty() ? std::string(size) : std::string(sheet.name) + " (" + size + ")";
}

// The exit status, or why the filter failed.
Result<int> RunFilter(int argc, char** argv) {
  if (argc < 6 || argc > 7) return Failure{"usage: lumvartopdf JOB USER TITLE COPIES OPTIONS [FILE]"};
  const std::optional<int> copies = CopiesNamed(argv[4]);
  if (!copies) return Failure{"the number of copies must be a whole number from 1, not '" + std::string(argv[4]) + "'"};
  // Reading standard input, the filter is one of several, and copies are
  // another's to make.
  const bool fromFile = argc == 7;
  Say("INFO", "reading the lumvar stream");
  Result<std::string> read = ReadStream(fromFile ? argv[6] : "-");
  if (const Failure* failure = std::get_if<Failure>(&read)) return *failure;
  std::string& stream = std::get<std::string>(read);
  const std::optional<PrinterFamily> family = LumvarStreamFamily(stream);
  if (!family) return Failure{"the document is not a lumvar stream: it does not begin with the reset line of a label"};

  const JobSheet sheet = ChooseJobSheet(ReadJobOptions(argv[5]));
  if (!sheet.warning.empty()) Say("WARNING", sheet.warning + ": printing on " + SheetName(sheet.format));
  const Paper paper{&sheet.format};
  // What cannot be printed, and the warnings, are told at the offsets of
  // the stream as it came, before any label is moved: the stream with its
  // labels moved is interpreted again below.
  const Result<StreamSurvey> checked = SurveyStream(stream, *family, paper, nullptr);
  if (const Failure* failure = std::get_if<Failure>(&checked))
    return Failure{"the lumvar stream cannot be printed: " + failure->message};
  const StreamSurvey& check = std::get<StreamSurvey>(checked);
  for (const std::string& warning : check.warnings) Say("WARNING", warning);
  if (check.warningCount > check.warnings.size())
    Say("WARNING", std::to_string(check.warningCount - check.warnings.size()) + " more warnings");
  Result<std::string> kept = KeepLabelsOnSheets(std::move(stream), *family, paper);
  if (const Failure* failure = std::get_if<Failure>(&kept))
    return Failure{"the lumvar stream cannot be printed: " + failure->message};
  stream = std::move(std::get<std::string>(kept));
  const std::size_t labels = FindPrintedLabels(stream, *family).size();
  if (labels == 0) return Failure{"the document is not a lumvar stream: it holds no label"};

  // The PDF's pages are measured on the way, before its first byte. The
  // resolution is a raster's: a PDF has none.
  TextFont font;
  const PictureSettings settings{300, &font};
  PagesMeasured measured;
  measured.dpi = settings.dpi;
  const PageVisitor measure = MeasuringInto(measured);
  const Result<StreamSurvey> surveyed = SurveyStream(stream, *family, paper, &measure);
  if (const Failure* failure = std::get_if<Failure>(&surveyed))
    return Failure{"the lumvar stream cannot be printed: " + failure->message};
  const StreamSurvey& survey = std::get<StreamSurvey>(surveyed);
  if (survey.printsText) {
    Result<TextFont> loaded = LoadTextFont();
    if (const Failure* failure = std::get_if<Failure>(&loaded)) {
      Say("WARNING", failure->message);
    } else {
      font = std::move(std::get<TextFont>(loaded));
    }
  }
  Say("INFO", std::to_string(labels) + (labels == 1 ? " label" : " labels") + " for the " +
                  std::string(FactsOf(*family).title) + " printer, on " + SheetName(sheet.format));

  // Pages not kept by the survey are interpreted again for the PDF's one
  // pass: the survey could hold no more than a few pages.
  const PageFeed pages = FeedPages(survey, stream, *family, paper);
  CopiedPages copied{&pages, fromFile ? *copies : 1, false, 0};
  // Each copy's pages come again.
  measured.count *= static_cast<std::size_t>(copied.copies);
  Result<OutputFile> opened = OpenOutput("-");
  if (const Failure* failure = std::get_if<Failure>(&opened)) return *failure;
  OutputFile& output = std::get<OutputFile>(opened);
  const ByteSink sink = [&output](std::string_view bytes) { return WriteOutput(output, bytes); };
  if (Result<Done> written = WritePdf(measured, FeedCopies(copied), settings, sink);
      const Failure* failure = std::get_if<Failure>(&written))
    return *failure;
  if (Result<Done> finished = FinishOutput(output); const Failure* failure = std::get_if<Failure>(&finished))
    return *failure;
  if (copied.stopped) Say("INFO", "stopped, as asked, after page " + std::to_string(copied.drawn));
  return 0;
}

// The one place where the filter ends: its failure told.
int EndFilter(const Result<int>& ran) {
  if (const Failure* failure = std::get_if<Failure>(&ran)) return Fail(failure->message);
  return *std::get_if<int>(&ran);
}

}  // namespace
}  // namespace lumvar::preview

int main(int argc, char** argv) {
  using lumvar::preview::Failure;
  // A reader that goes away is a failed write, told in one line.
  (void)std::signal(SIGPIPE, SIG_IGN);
  struct sigaction stop = {};
  stop.sa_handler = lumvar::preview::AskToStop;
  stop.sa_flags = SA_RESTART;
  (void)sigemptyset(&stop.sa_mask);
  (void)sigaction(SIGTERM, &stop, nullptr);
  try {
    return lumvar::preview::EndFilter(lumvar::preview::RunFilter(argc, argv));
  } catch (const std::bad_alloc&) {
    return lumvar::preview::EndFilter(Failure{lumvar::preview::kOutOfMemory});
  } catch (const std::exception& error) {
    return lumvar::preview::EndFilter(Failure{error.what()});
  }
}
