// lumvar-preview: the page that a printer prints from a lumvar stream, as a
// picture, and whether its bar codes scan.
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <variant>

#include "preview/bar_code_scanner.h"
#include "preview/lumvar_jobs.h"
#include "preview/page_layout.h"
#include "preview/picture_writer.h"
#include "preview/preview_files.h"
#include "preview/preview_options.h"
#include "preview/raster_painter.h"
#include "preview/stream_interpreter.h"
#include "preview/text_font.h"

namespace lumvar::preview {
namespace {

constexpr int kScanFailed = 1;
constexpr int kError = 2;
constexpr std::size_t kMostWarnings = 20;

struct PreviewRun {
  PreviewOptions options;
  std::string stream;
  PrinterFamily family = PrinterFamily::kEpson;
  std::vector<PageDrawing> pages;
  std::string assumes;  // by the printer model
  TextFont font;
  std::optional<Raster> raster;  // at the options' resolution, once painted
};

// A report line; a report that cannot be written is no reason to fail.
void Say(std::FILE* out, const std::string& line) { (void)std::fputs((line + "\n").c_str(), out); }

int Fail(const std::string& cause) {
  Say(stderr, "lumvar-preview: " + cause);
  return kError;
}

void Warn(const std::vector<std::string>& warnings) {
  for (std::size_t i = 0; i < warnings.size() && i < kMostWarnings; ++i)
    Say(stderr, "lumvar-preview: warning: " + warnings[i]);
  if (warnings.size() > kMostWarnings)
    Say(stderr, "lumvar-preview: warning: " + std::to_string(warnings.size() - kMostWarnings) + " more warnings");
}

// The raster that the scan decodes, painted once.
const Raster* RasterOf(PreviewRun& run, std::string& error) {
  if (!run.raster) {
    Result<Raster> painted = PaintRaster(run.pages, run.options.dpi, run.font);
    if (const Failure* failure = std::get_if<Failure>(&painted)) {
      error = failure->message;
      return nullptr;
    }
    run.raster = std::move(std::get<Raster>(painted));
  }
  return &*run.raster;
}

// The picture in the format chosen, written whole or not at all.
int WritePicture(const PreviewRun& run) {
  const Result<const PictureFormat*> format = ChooseOutputFormat(run.options);
  if (const Failure* failure = std::get_if<Failure>(&format)) return Fail(failure->message);
  Result<OutputFile> opened = OpenOutput(run.options.output);
  if (const Failure* failure = std::get_if<Failure>(&opened)) return Fail(failure->message);
  OutputFile& output = std::get<OutputFile>(opened);
  const ByteSink sink = [&output](std::string_view bytes) { return WriteOutput(output, bytes); };
  Result<Done> written =
      std::get<const PictureFormat*>(format)->write(run.pages, {static_cast<double>(run.options.dpi), &run.font}, sink);
  if (const Failure* failure = std::get_if<Failure>(&written)) return Fail(failure->message);
  written = FinishOutput(output);
  if (const Failure* failure = std::get_if<Failure>(&written)) return Fail(failure->message);
  return 0;
}

// The report goes where the picture does not.
std::FILE* ReportFile(const PreviewOptions& options) { return options.output == "-" ? stderr : stdout; }

std::string Named(const LumvarJob& job) { return "\"" + job.text + "\" (at byte " + std::to_string(job.offset) + ")"; }

// Every symbol found, then every lumvar job that none of them reads as.
int ReportScan(PreviewRun& run) {
  std::string error;
  const Raster* raster = RasterOf(run, error);
  if (!raster) return Fail(error);
  const std::vector<std::string> found = ScanRaster(*raster, error);
  if (!error.empty()) return Fail(error);
  std::FILE* out = ReportFile(run.options);
  std::map<std::string, int> unmatched;
  for (const std::string& text : found) {
    Say(out, "scans as \"" + text + "\"");
    ++unmatched[text];
  }
  bool allScan = !found.empty();
  for (const LumvarJob& job : FindLumvarJobs(run.stream, run.family)) {
    if (unmatched[job.text] > 0) {
      --unmatched[job.text];
      // One whole row of the two can still be read, but not by every scanner.
      if (job.barRowLines > 2)
        Say(out, "note: the bar code of " + Named(job) + " scans from one row: " + WhyJobDoesNotScan(job, run.family));
      continue;
    }
    allScan = false;
    const std::string why = WhyJobDoesNotScan(job, run.family);
    Say(out, "the bar code of " + Named(job) + " does not scan" + (why.empty() ? "" : ": " + why));
  }
  if (found.empty()) Say(out, "no bar code found");
  return allScan ? 0 : kScanFailed;
}

int RunPreview(int argc, char** argv) {
  Result<PreviewOptions> read = ReadPreviewOptions(argc, argv);
  if (const Failure* failure = std::get_if<Failure>(&read)) return Fail(failure->message);
  PreviewRun run;
  run.options = std::get<PreviewOptions>(read);
  if (run.options.help) {
    (void)std::fputs(PreviewHelpText().c_str(), stdout);
    return 0;
  }
  if (run.options.version) {
    Say(stdout, "lumvar-preview " LUMVAR_VERSION);
    return 0;
  }
  if (run.options.scan && !ScannerSupported()) return Fail("--scan is not built in (build with libzbar-dev)");

  Result<std::string> stream = ReadStream(run.options.stream);
  if (const Failure* failure = std::get_if<Failure>(&stream)) return Fail(failure->message);
  run.stream = std::move(std::get<std::string>(stream));
  if (run.stream.empty()) return Fail("the stream is empty: nothing was printed");
  run.family = run.options.family.value_or(DetectPrinterFamily(run.stream));

  Result<PrintedStream> printed = InterpretStream(run.stream, run.family, run.options.paper);
  if (const Failure* failure = std::get_if<Failure>(&printed)) return Fail(failure->message);
  Warn(std::get<PrintedStream>(printed).warnings);
  run.assumes = std::get<PrintedStream>(printed).assumes;
  run.pages = LayOutPages(std::get<PrintedStream>(printed), run.options.paper);

  bool hasText = false;
  for (const PageDrawing& page : run.pages) hasText = hasText || !page.texts.empty();
  if (hasText) {
    Result<TextFont> font = LoadTextFont();
    if (const Failure* failure = std::get_if<Failure>(&font)) {
      Warn({failure->message});
    } else {
      run.font = std::move(std::get<TextFont>(font));
    }
  }

  if (!run.options.output.empty())
    if (const int status = WritePicture(run); status != 0) return status;
  if (!run.options.scan) return 0;
  if (!run.assumes.empty()) Say(ReportFile(run.options), "note: the verdict assumes " + run.assumes);
  return ReportScan(run);
}

}  // namespace
}  // namespace lumvar::preview

int main(int argc, char** argv) {
  // A reader that goes away is a failed write, told in one line.
  (void)std::signal(SIGPIPE, SIG_IGN);
  try {
    return lumvar::preview::RunPreview(argc, argv);
  } catch (const std::bad_alloc&) {
    return lumvar::preview::Fail("out of memory: the stream draws more than this machine can hold");
  } catch (const std::exception& error) {
    return lumvar::preview::Fail(error.what());
  }
}
