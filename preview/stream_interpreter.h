// Emulates an Epson ESC/P or HP PCL printer in text mode: a printer stream
// becomes the character cells it prints.
#pragma once

#include <string_view>

#include "preview/failure.h"
#include "preview/printed_page.h"

namespace lumvar::preview {

// HP when the stream holds a PCL escape (ESC followed by "(", ")", "&", "*"
// or "E"), Epson otherwise.
PrinterFamily DetectPrinterFamily(std::string_view stream);

// The cells printed, or why the stream cannot be printed: an Epson command
// of unknown length.
Result<PrintedStream> InterpretStream(std::string_view stream, PrinterFamily family, const Paper& paper);

}  // namespace lumvar::preview
