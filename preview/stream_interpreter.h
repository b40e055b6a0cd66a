// Emulates an Epson ESC/P or HP PCL printer in text mode: a printer stream
// becomes the character cells it prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "preview/printed_page.h"

namespace lumvar::preview {

struct StreamError {
  std::string message;
};

// HP when the stream holds a PCL escape (ESC followed by "(", ")", "&", "*"
// or "E"), Epson otherwise.
PrinterFamily DetectPrinterFamily(std::string_view stream);

std::variant<PrintedStream, StreamError> InterpretStream(std::string_view stream, PrinterFamily family,
                                                         const Paper& paper);

}  // namespace lumvar::preview
