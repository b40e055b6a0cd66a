// A stream that holds no label of lumvar's is still scanned: each page in
// clusters of bars, whatever they are, a band of a page at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "preview/model/failure.h"
#include "preview/scan/bar_code_scanner.h"
#include "preview/scan/page_ink.h"

namespace lumvar::preview {

struct PageSymbol {
  std::size_t page = 0;  // from 0
  std::string text;
};

// The scan so far: the symbols found, page by page and top to bottom, and
// the pixels decoded for them.
struct PageScan {
  std::size_t streamBytes = 0;  // of the stream: all pages together take pixels in proportion
  std::vector<PageSymbol> symbols;
  std::size_t page = 0;
  double pagePixels = 0;  // for that page
  double pixels = 0;      // for all pages
};

// Scans the bars of a band of a page (PageBand: it holds every bar lying
// within 1/8 in of its own), after the bands above it and the pages before
// it; a failure when the page holds more bars than is reasonable to decode,
// or the pages together far more than the stream's bytes print.
Result<Done> ScanPageBand(const InkedPage& band, std::size_t page, BarCodeScanner& scanner, PageScan& scan);

}  // namespace lumvar::preview
