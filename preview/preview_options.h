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
  bool strict = false;  // with --scan, an unmet recommendation fails a label
  bool check = false;   // with --scan, each label ends in a check character
  bool help = false;
  bool version = false;
};

// The options, or the usage error.
Result<PreviewOptions> ReadPreviewOptions(int argc, char** argv);

// --format, else the output's extension.
Result<const PictureFormat*> ChooseOutputFormat(const PreviewOptions& options);

std::string PreviewHelpText();

}  // namespace lumvar::preview
