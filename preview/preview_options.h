// The command line of lumvar-preview, read by GNU conventions.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "preview/printed_page.h"

namespace lumvar::preview {

enum class OutputFormat { kPng, kPdf, kSvg };

struct PreviewOptions {
  std::string stream = "-";  // a file, or "-" for standard input
  std::string output;        // empty: no picture
  std::optional<OutputFormat> format;
  std::optional<PrinterFamily> family;  // empty: told by the stream
  int dpi = 300;
  Paper paper;  // endless unless --page
  bool scan = false;
  bool strict = false;  // with --scan, an unmet recommendation fails a label
  bool help = false;
  bool version = false;
};

inline constexpr int kLeastDpi = 72, kMostDpi = 1200;

// The options, or the text of a usage error.
std::variant<PreviewOptions, std::string> ReadPreviewOptions(int argc, char** argv);

// --format, else the output's extension; an error text when neither tells.
std::variant<OutputFormat, std::string> ChooseOutputFormat(const PreviewOptions& options);

std::string PreviewHelpText();

}  // namespace lumvar::preview
