// The printed symbol measured from its bars, in inches.
#pragma once

#include <optional>
#include <vector>

#include "preview/page_layout.h"

namespace lumvar::preview {

// Bars that run unbroken from top to bottom.
struct BarBlock {
  double top = 0, bottom = 0;
};

struct SymbolMeasure {
  double left = 0, right = 0;    // the first bar's left edge, the last bar's right edge
  double narrow = 0;             // X, the module: the narrow elements' width
  double ratio = 0;              // N: the wide elements' width over X
  std::vector<BarBlock> blocks;  // top to bottom, white between them
};

// The symbol that a scan line across the bars meets: the line that crosses
// the most bars, over the height where every line meets the same ones.
// Nothing when there are no bars.
std::optional<SymbolMeasure> MeasureSymbol(const std::vector<const Box*>& bars);

// The white recommended on either side: 10 X.
double LeastQuietZone(const SymbolMeasure& symbol);

}  // namespace lumvar::preview
