// The command line of lumvar-preview, read by GNU conventions.
#pragma once

#include <optional>
#include <string>

#include "preview/model/failure.h"
#include "preview/model/printed_page.h"
#include "preview/picture/picture_writer.h"

namespace lumvar::preview {

// --resolution: its range and default.
inline constexpr int kLeastDpi = 72, kMostDpi = 1200, kDefaultDpi = 300;

struct PreviewOptions {
  std::string stream = "-";               // a file, or "-" for standard input
  std::string output;                     // empty: no picture
  const PictureFormat* format = nullptr;  // null: told by the output's name
  std::optional<PrinterFamily> family;    // empty: told by the stream
  int dpi = kDefaultDpi;
  Paper paper;  // endless unless --page
  bool scan = false;
  bool strict = false;             // with --scan, an unmet recommendation fails a label
  bool check = false;              // with --scan, each label ends in a check character
  std::optional<double> minGrade;  // with --scan, a lower grade fails a label
  // The print model's figures, where the options change them: reflectances
  // from 0 to 1, lengths in mm.
  std::optional<double> paperReflectance, inkReflectance, tonerGain, dotDiameter;
  bool asDrawn = false;            // with --scan, grade the bars as drawn, with no print model
  std::string gradeImage;          // --grade: a PNG to grade instead of a stream
  std::optional<double> imageDpi;  // its resolution, over the file's own
  std::optional<double> apertureMils;
  bool help = false;
  bool version = false;
};

// The options, or the usage error.
Result<PreviewOptions> ReadPreviewOptions(int argc, char** argv);

// --format, else the output's extension.
Result<const PictureFormat*> ChooseOutputFormat(const PreviewOptions& options);

std::string PreviewHelpText();

}  // namespace lumvar::preview
