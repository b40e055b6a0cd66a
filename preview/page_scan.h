// A stream that holds no label of lumvar's is still scanned: each page in
// bands of bars, whatever they are.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "preview/bar_code_scanner.h"
#include "preview/failure.h"
#include "preview/page_ink.h"

namespace lumvar::preview {

struct PageSymbol {
  std::size_t page = 0;  // from 0
  std::string text;
};

// The symbols found, page by page and top to bottom; a failure when the
// pages hold more bars than is reasonable to decode.
Result<std::vector<PageSymbol>> ScanPages(const InkedPages& pages, BarCodeScanner& scanner);

}  // namespace lumvar::preview
