// The verdict on one label that lumvar printed, from that label's own area
// of the page alone: whether it decodes to its text, what its symbol
// measures, and what is to be noted about it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "preview/scan/bar_code_scanner.h"
#include "preview/scan/label_finder.h"
#include "preview/scan/page_ink.h"
#include "preview/scan/symbol_quality.h"

namespace lumvar::preview {

struct LabelVerdict {
  bool scans = false;
  std::string reason;                   // why it does not, when that is known
  std::optional<SymbolMeasure> symbol;  // of the piece that scans, else of the largest
  std::vector<const Box*> bars;         // that piece's bars
  std::vector<std::string> notes;       // one for each recommendation not met, and more
  std::string checkCharacter;           // with --check: whether it is right
};

// The verdict, or a failure when the scanner has no memory for its work.
Result<LabelVerdict> JudgeLabel(const InkedPages& pages, const PrintedLabel& label, PrinterFamily family,
                                BarCodeScanner& scanner);

// Why the label's piece on each page that holds its bars (its bars on that
// page) is not decoded, for the pieces that are not, from their measures
// alone: the reasons that JudgeLabel gives before it decodes anything.
std::vector<std::string> WhyPiecesAreNotDecoded(const InkedPages& pages, const PrintedLabel& label);

}  // namespace lumvar::preview
