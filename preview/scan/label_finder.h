// The bar codes that lumvar printed into a stream, found by the shape of its
// print-out, so that the scan can tell which of them did not scan and why.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/model/printed_page.h"
#include "printer/printer_family.h"

namespace lumvar::preview {

struct PrintedLabel {
  std::size_t offset = 0;  // of its first bar row
  std::size_t end = 0;     // the end of its text line: its bytes are offset to end
  std::string text;        // between the asterisks of its text line
  int blankCount = 0;      // in front of the bar code
  int barRowLines = 0;     // printer lines its bar rows take; barRows when whole
  int barRows = 2;         // the bar rows it prints: two, or a tall label's
  bool tall = false;       // printed with lumvar --tall
};

// The next label from where the search stands, which then moves on past it;
// nothing when there is none (the search then stands at the end).
std::optional<PrintedLabel> FindNextPrintedLabel(std::string_view stream, PrinterFamily family, std::size_t& search);

// Every label, in stream order.
std::vector<PrintedLabel> FindPrintedLabels(std::string_view stream, PrinterFamily family);

// Why a label does not scan, when its layout tells; empty otherwise.
std::string WhyLabelDoesNotScan(const PrintedLabel& label, PrinterFamily family);

}  // namespace lumvar::preview
