// lumvar-preview: the page that a printer prints from a lumvar stream, as a
// picture, and whether its bar codes scan.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <variant>

#include "preview/layout/page_feed.h"
#include "preview/layout/page_layout.h"
#include "preview/model/stream_interpreter.h"
#include "preview/picture/picture_writer.h"
#include "preview/picture/text_font.h"
#include "preview/png_reader.h"
#include "preview/preview_files.h"
#include "preview/preview_options.h"
#include "preview/scan/bar_code_scanner.h"
#include "preview/scan/grade/grade_scale.h"
#include "preview/scan/label_grade.h"
#include "preview/scan/scan_report.h"

namespace lumvar::preview {
namespace {

constexpr int kError = 2;

struct PreviewRun {
  PreviewOptions options;
  std::string stream;
  PrinterFamily family = PrinterFamily::kEpson;
  TextFont font;
  ScannerHandle scanner;  // for --scan
};

// A line of a report or of an error. Standard output is checked once, at
// the end (FinishStandardOutput): a line that could not be written there
// fails the run then.
void Say(std::FILE* out, const std::string& line) { (void)std::fputs((line + "\n").c_str(), out); }

int Fail(const std::string& cause) {
  Say(stderr, "lumvar-preview: " + cause);
  return kError;
}

// Scripts read the report: one that did not all reach standard output fails
// the run. Nothing written to a closed standard output is no failure.
int FinishStandardOutput(int status) {
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int error = errno;
  if (flushed && !failedBefore) {
    if (std::fclose(stdout) == 0 || errno == EBADF) return status;
    error = errno;
  }
  return Fail(error != 0 ? "cannot write standard output: " + std::string(std::strerror(error))
                         : "cannot write standard output");
}

// What a file that is plainly no printer stream begins with.
struct FileMagic {
  std::string_view bytes;
  std::string_view kind;
};
constexpr FileMagic kNotStreams[] = {
    {"\x89PNG\r\n\x1a\n", "a PNG picture"},
    {"\xff\xd8\xff", "a JPEG picture"},
    {"GIF87a", "a GIF picture"},
    {"GIF89a", "a GIF picture"},
    {"%PDF-", "a PDF document"},
    {"PK\x03\x04", "a ZIP archive"},
    {"\x1f\x8b", "a gzip archive"},
};
// Either family acts on these control bytes; any other one it neither
// prints nor obeys.
constexpr std::string_view kKnownControls = "\b\n\f\r\x0e\x0f\x12\x1b";
// A stream with more than one such byte in this many is binary data.
constexpr std::size_t kBytesPerStrangeByte = 20;

// Why the bytes are no printer stream; empty when they may be one.
std::string NotAPrinterStream(std::string_view stream) {
  for (const FileMagic& magic : kNotStreams)
    if (stream.substr(0, magic.bytes.size()) == magic.bytes) return "it is " + std::string(magic.kind);
  const std::size_t strange = static_cast<std::size_t>(std::count_if(stream.begin(), stream.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 127 || (byte < 32 && kKnownControls.find(c) == std::string_view::npos);
  }));
  if (strange * kBytesPerStrangeByte > stream.size())
    return std::to_string(strange) + " of its " + std::to_string(stream.size()) +
           " bytes are control codes that no printer family prints";
  return {};
}

// The first warnings, then how many more there are.
void Warn(const std::vector<std::string>& warnings, std::size_t count) {
  for (const std::string& warning : warnings) Say(stderr, "lumvar-preview: warning: " + warning);
  if (count > warnings.size())
    Say(stderr, "lumvar-preview: warning: " + std::to_string(count - warnings.size()) + " more warnings");
}

// The picture in the format chosen, drawn a page at a time and written
// whole or not at all.
Result<Done> WritePicture(const PreviewRun& run, const StreamSurvey& survey, const PagesMeasured& measured) {
  const Result<const PictureFormat*> format = ChooseOutputFormat(run.options);
  if (const Failure* failure = std::get_if<Failure>(&format)) return *failure;
  const PictureWriter write = std::get<const PictureFormat*>(format)->write;
  // Pages not kept by the survey are interpreted again for the writer's one
  // pass: the survey had to go through the whole stream before the first
  // byte, and could hold no more than a few pages.
  const PageFeed pages = FeedPages(survey, run.stream, run.family, run.options.paper);
  const PictureSettings settings{measured.dpi, &run.font};
  Result<OutputFile> opened = OpenOutput(run.options.output);
  if (const Failure* failure = std::get_if<Failure>(&opened)) return *failure;
  OutputFile& output = std::get<OutputFile>(opened);
  const ByteSink sink = [&output](std::string_view bytes) { return WriteOutput(output, bytes); };
  if (Result<Done> written = write(measured, pages, settings, sink); std::holds_alternative<Failure>(written))
    return written;
  return FinishOutput(output);
}

// The report goes where the picture does not.
std::FILE* ReportFile(const PreviewOptions& options) { return options.output == "-" ? stderr : stdout; }

// The family's print model, with the figures that the options give.
grade::PrintModel ChosenPrintModel(const PreviewOptions& options, PrinterFamily family) {
  grade::PrintModel model = options.asDrawn ? grade::AsDrawnModel() : DefaultPrintModel(family);
  model.paper = options.paperReflectance.value_or(model.paper);
  model.ink = options.inkReflectance.value_or(model.ink);
  model.tonerGain = options.tonerGain.value_or(model.tonerGain);
  model.dotDiameter = options.dotDiameter.value_or(model.dotDiameter);
  return model;
}

// The scan interprets the stream once more, after the survey and the
// picture: it lays the pages out on its own paper (endless forms uncut), in
// bands held only until their labels are told, and it reports only once the
// picture is written.
Result<int> ScanLabels(const PreviewRun& run) {
  std::FILE* out = ReportFile(run.options);
  if (const std::string_view assumes = ModelAssumptions(run.family); !assumes.empty())
    Say(out, "note: the verdict assumes " + std::string(assumes));
  const ScanRequest request{.stream = run.stream,
                            .family = run.family,
                            .paper = run.options.paper,
                            .strict = run.options.strict,
                            .check = run.options.check,
                            .model = ChosenPrintModel(run.options, run.family),
                            .minGrade = run.options.minGrade};
  return ReportScan(request, *run.scanner, [out](const std::string& line) { Say(out, line); });
}

// "grade 4.0/10/660 (A), measured at 600 dpi", or at 0.8 X without a
// resolution.
std::string DescribeImageGrade(const grade::GradedSymbol& symbol, std::optional<double> dpi) {
  if (dpi) {
    char text[48];
    (void)std::snprintf(text, sizeof text, ", measured at %.0f dpi", *dpi);
    return grade::DescribeGrade(symbol.grade, symbol.aperture) + text;
  }
  return grade::DescribeGrade(symbol.grade, symbol.aperture) + ", measured at an unknown resolution";
}

// --grade IMAGE: each symbol's block; 0 when there is one and each is
// graded as high as --min-grade asks, else 1.
Result<int> GradeImageFile(const PreviewOptions& options) {
  Result<GreyPicture> read = ReadGreyPng(options.gradeImage);
  if (const Failure* failure = std::get_if<Failure>(&read)) return *failure;
  const GreyPicture& picture = std::get<GreyPicture>(read);
  const std::optional<double> dpi = options.imageDpi ? options.imageDpi : picture.dpi;
  if (options.apertureMils && !dpi)
    return Failure{"--aperture needs the image's resolution: give --dpi, as '" + options.gradeImage + "' states none"};
  const std::vector<grade::GradedSymbol> symbols = grade::GradeImage(picture.image, {dpi, options.apertureMils});
  std::size_t number = 0, graded = 0;
  for (const grade::GradedSymbol& symbol : symbols) {
    Say(stdout, "symbol " + std::to_string(++number) + " \"" + symbol.text + "\":");
    Say(stdout, "  " + DescribeImageGrade(symbol, dpi));
    Say(stdout, "  " + grade::DescribeParameters(symbol.grade));
    if (!options.minGrade || grade::MeetsMinGrade(symbol.grade.grade, *options.minGrade)) ++graded;
  }
  if (symbols.empty()) {
    Say(stdout, "no Code 39 symbol found");
    return 1;
  }
  return graded == symbols.size() ? 0 : 1;
}

std::string StreamName(const std::string& path) { return path == "-" ? "standard input" : "'" + path + "'"; }

// The exit status, or why the run failed.
Result<int> RunPreview(int argc, char** argv) {
  Result<PreviewOptions> read = ReadPreviewOptions(argc, argv);
  if (const Failure* failure = std::get_if<Failure>(&read)) return *failure;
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
  if (!run.options.gradeImage.empty()) return GradeImageFile(run.options);
  // A scan that cannot be made fails before any work.
  if (run.options.scan) {
    Result<ScannerHandle> scanner = OpenBarCodeScanner();
    if (const Failure* failure = std::get_if<Failure>(&scanner)) return *failure;
    run.scanner = std::move(std::get<ScannerHandle>(scanner));
  }

  Result<std::string> stream = ReadStream(run.options.stream);
  if (const Failure* failure = std::get_if<Failure>(&stream)) return *failure;
  run.stream = std::move(std::get<std::string>(stream));
  if (run.stream.empty()) return Failure{"the stream is empty: nothing was printed"};
  if (const std::string why = NotAPrinterStream(run.stream); !why.empty())
    return Failure{StreamName(run.options.stream) + " is not a printer stream: " + why};
  run.family = run.options.family.value_or(DetectPrinterFamily(run.stream));

  // A stream that cannot be printed fails, and its warnings are told, before
  // anything is written or reported; the picture's pages are measured on the
  // way.
  const bool drawing = !run.options.output.empty();
  PagesMeasured measured;
  measured.dpi = static_cast<double>(run.options.dpi);
  const PageVisitor measure = MeasuringInto(measured);
  const Result<StreamSurvey> surveyed =
      SurveyStream(run.stream, run.family, run.options.paper, drawing ? &measure : nullptr);
  if (const Failure* failure = std::get_if<Failure>(&surveyed)) return *failure;
  const StreamSurvey& survey = std::get<StreamSurvey>(surveyed);
  Warn(survey.warnings, survey.warningCount);

  if (drawing) {
    if (survey.printsText) {
      Result<TextFont> font = LoadTextFont();
      if (const Failure* failure = std::get_if<Failure>(&font)) {
        Warn({failure->message}, 1);
      } else {
        run.font = std::move(std::get<TextFont>(font));
      }
    }
    if (Result<Done> written = WritePicture(run, survey, measured);
        const Failure* failure = std::get_if<Failure>(&written))
      return *failure;
  }
  return run.options.scan ? ScanLabels(run) : 0;
}

// The one place where a run ends: its failure told, its report flushed.
int EndRun(const Result<int>& ran) {
  const Failure* failure = std::get_if<Failure>(&ran);
  return FinishStandardOutput(failure ? Fail(failure->message) : *std::get_if<int>(&ran));
}

}  // namespace
}  // namespace lumvar::preview

int main(int argc, char** argv) {
  using lumvar::preview::Failure;
  // A reader that goes away is a failed write, told in one line.
  (void)std::signal(SIGPIPE, SIG_IGN);
  try {
    return lumvar::preview::EndRun(lumvar::preview::RunPreview(argc, argv));
  } catch (const std::bad_alloc&) {
    return lumvar::preview::EndRun(Failure{lumvar::preview::kOutOfMemory});
  } catch (const std::exception& error) {
    return lumvar::preview::EndRun(Failure{error.what()});
  }
}
