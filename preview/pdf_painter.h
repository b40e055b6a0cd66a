// The pages as PDF, one PDF page to each, through cairo; the text is real
// text. cairo is loaded only when a PDF is made: its libraries would cost
// more at every start than a whole PNG preview.
#pragma once

#include <string>
#include <vector>

#include "preview/page_layout.h"
#include "preview/text_font.h"

namespace lumvar::preview {

bool PdfSupported();

// The document, or an error text in error.
std::string PdfDocument(const std::vector<PageDrawing>& pages, const TextFont& font, std::string& error);

}  // namespace lumvar::preview
