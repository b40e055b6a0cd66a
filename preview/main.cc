// lumvar-preview: the page that a printer prints from a lumvar stream, as a
// picture, and whether its bar codes scan.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <variant>

#include "preview/bar_code_scanner.h"
#include "preview/page_layout.h"
#include "preview/pdf_painter.h"
#include "preview/preview_files.h"
#include "preview/preview_options.h"
#include "preview/raster_painter.h"
#include "preview/scan_report.h"
#include "preview/stream_interpreter.h"
#include "preview/svg_writer.h"
#include "preview/text_font.h"

namespace lumvar::preview {
namespace {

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
  ScannerHandle scanner;         // for --scan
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

// The raster, painted once.
const Raster* RasterOf(PreviewRun& run, std::string& error) {
  if (!run.raster) {
    std::variant<Raster, std::string> painted = PaintRaster(run.pages, run.options.dpi, run.font);
    if (std::string* failure = std::get_if<std::string>(&painted)) {
      error = *failure;
      return nullptr;
    }
    run.raster = std::move(std::get<Raster>(painted));
  }
  return &*run.raster;
}

std::string PngBytes(PreviewRun& run, std::string& error) {
  const Raster* raster = RasterOf(run, error);
  return raster ? EncodePng(*raster, run.options.dpi, error) : std::string();
}

std::string PictureBytes(PreviewRun& run, OutputFormat format, std::string& error) {
  switch (format) {
    case OutputFormat::kPng: return PngBytes(run, error);
    case OutputFormat::kSvg: return SvgDocument(run.pages, run.font);
    case OutputFormat::kPdf: return PdfDocument(run.pages, run.font, error);
  }
  return {};
}

// A sheet larger than this is no sheet: PDF readers refuse it.
constexpr double kMostPageInches = 200;

std::string CheckPageSizes(const std::vector<PageDrawing>& pages) {
  for (const PageDrawing& page : pages)
    if (page.width > kMostPageInches || page.height > kMostPageInches)
      return "the page would be " + std::to_string(static_cast<long>(page.width)) + " x " +
             std::to_string(static_cast<long>(page.height)) + " inches, larger than " +
             std::to_string(static_cast<int>(kMostPageInches)) + "; try --page";
  return {};
}

int WritePicture(PreviewRun& run) {
  const std::variant<OutputFormat, std::string> format = ChooseOutputFormat(run.options);
  if (const std::string* error = std::get_if<std::string>(&format)) return Fail(*error);
  std::string error;
  if (std::get<OutputFormat>(format) != OutputFormat::kPng) error = CheckPageSizes(run.pages);
  if (!error.empty()) return Fail(error);
  const std::string bytes = PictureBytes(run, std::get<OutputFormat>(format), error);
  if (!error.empty()) return Fail(error);
  if (std::string failure = ReplaceFile(run.options.output, bytes); !failure.empty()) return Fail(failure);
  return 0;
}

// The report goes where the picture does not.
std::FILE* ReportFile(const PreviewOptions& options) { return options.output == "-" ? stderr : stdout; }

int ScanLabels(const PreviewRun& run, const PrintedStream& printed) {
  // The picture cuts endless paper to what is printed; the scan measures
  // quiet zones up to the paper's real edges.
  const bool uncut = run.options.paper.Endless();
  const std::vector<PageDrawing> pages =
      uncut ? LayOutPages(printed, ScanPaper(run.options.paper)) : std::vector<PageDrawing>();
  std::FILE* out = ReportFile(run.options);
  if (!run.assumes.empty()) Say(out, "note: the verdict assumes " + run.assumes);
  const Result<int> status = ReportScan({run.stream, run.family, uncut ? &pages : &run.pages, run.options.strict},
                                        *run.scanner, [out](const std::string& line) { Say(out, line); });
  if (const Failure* failure = std::get_if<Failure>(&status)) return Fail(failure->message);
  return std::get<int>(status);
}

int RunPreview(int argc, char** argv) {
  std::variant<PreviewOptions, std::string> read = ReadPreviewOptions(argc, argv);
  if (const std::string* error = std::get_if<std::string>(&read)) return Fail(*error);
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
  // A scan that cannot be made fails before any work.
  if (run.options.scan) {
    Result<ScannerHandle> scanner = OpenBarCodeScanner();
    if (const Failure* failure = std::get_if<Failure>(&scanner)) return Fail(failure->message);
    run.scanner = std::move(std::get<ScannerHandle>(scanner));
  }

  std::string error;
  run.stream = ReadStream(run.options.stream, error);
  if (!error.empty()) return Fail(error);
  if (run.stream.empty()) return Fail("the stream is empty: nothing was printed");
  run.family = run.options.family.value_or(DetectPrinterFamily(run.stream));

  std::variant<PrintedStream, StreamError> printed = InterpretStream(run.stream, run.family, run.options.paper);
  if (const StreamError* failure = std::get_if<StreamError>(&printed)) return Fail(failure->message);
  Warn(std::get<PrintedStream>(printed).warnings);
  const PrintedStream& cells = std::get<PrintedStream>(printed);
  run.assumes = cells.assumes;
  run.pages = LayOutPages(cells, run.options.paper);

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
  return run.options.scan ? ScanLabels(run, cells) : 0;
}

}  // namespace
}  // namespace lumvar::preview

int main(int argc, char** argv) {
  try {
    return lumvar::preview::RunPreview(argc, argv);
  } catch (const std::bad_alloc&) {
    return lumvar::preview::Fail("out of memory: the stream draws more than this machine can hold");
  } catch (const std::exception& error) {
    return lumvar::preview::Fail(error.what());
  }
}
