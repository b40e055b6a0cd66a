// What --scan tells: for each label that lumvar printed, in stream order,
// whether it scans, judged from its own area of the page alone, what its
// symbol measures and which recommendations it does not meet; for a stream
// that holds no lumvar label, what its pages hold.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/bar_code_scanner.h"
#include "preview/failure.h"
#include "preview/page_layout.h"

namespace lumvar::preview {

inline constexpr int kAllScan = 0, kNotAllScan = 1;

struct ScanRequest {
  std::string_view stream;
  PrinterFamily family = PrinterFamily::kEpson;
  // The pages as the paper has them, uncut: the quiet zones end at its edges.
  const std::vector<PageDrawing>* pages = nullptr;
  bool strict = false;  // an unmet recommendation fails a label too
};

// The paper that a scan measures on. Endless paper is as wide as a letter
// sheet (continuous forms for an 80-column printer's 8 inch line and its
// margins; a LaserJet's default paper) and has no end below.
Paper ScanPaper(const Paper& paper);

// Says each line of the report; kAllScan or kNotAllScan, or a failure when
// the work is beyond reason.
Result<int> ReportScan(const ScanRequest& request, BarCodeScanner& scanner,
                       const std::function<void(const std::string&)>& say);

}  // namespace lumvar::preview
