// What --scan tells: for each label that lumvar printed, in stream order,
// whether it scans, judged from its own area of the page alone, what its
// symbol measures and which recommendations it does not meet; for a stream
// that holds no lumvar label, what its pages hold. The stream is scanned a
// band of a page at a time, each band let go once its labels are told, so
// that what is held follows the labels near each other, not the list.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "preview/model/failure.h"
#include "preview/model/printed_page.h"
#include "preview/scan/bar_code_scanner.h"
#include "preview/scan/grade/print_model.h"

namespace lumvar::preview {

inline constexpr int kAllScan = 0, kNotAllScan = 1;

struct ScanRequest {
  std::string_view stream;
  PrinterFamily family = PrinterFamily::kEpson;
  Paper paper;                     // as the picture has it: endless, or a sheet
  bool strict = false;             // an unmet recommendation fails a label too
  bool check = false;              // each label's last character is its check character
  grade::PrintModel model;         // the grade's prediction
  std::optional<double> minGrade;  // a label graded lower fails too
};

// The paper that a scan measures on, uncut: the quiet zones end at its
// edges. Endless paper is continuous forms for an 80-column printer, as
// wide as a letter sheet (an 8 inch line and its margins; a LaserJet's
// default paper), with no end below.
Paper ScanPaper(const Paper& paper);

// Says each line of the report; kAllScan or kNotAllScan, or a failure when
// the stream cannot be printed or the work is beyond reason.
Result<int> ReportScan(const ScanRequest& request, BarCodeScanner& scanner,
                       const std::function<void(const std::string&)>& say);

}  // namespace lumvar::preview
