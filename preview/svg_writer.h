// The pages as SVG, written directly: boxes as rectangles and the text as
// real text, which a search or a screen reader finds.
#pragma once

#include <string>
#include <vector>

#include "preview/page_layout.h"
#include "preview/text_font.h"

namespace lumvar::preview {

// The pages one below the other, in points of 1/72 inch.
std::string SvgDocument(const std::vector<PageDrawing>& pages, const TextFont& font);

}  // namespace lumvar::preview
