// The printed symbol measured from its bars, in inches, and held against
// the usual recommendations for Code 39: those of ANSI/AIM BC1 and ISO/IEC
// 16388.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "preview/scan/grade/grade_scale.h"
#include "preview/scan/page_ink.h"

namespace lumvar::preview {

// The white recommended on either side of a symbol, in modules (X).
using grade::kQuietZoneModules;

// Bars that run unbroken from top to bottom.
struct BarBlock {
  double top = 0, bottom = 0;
};

struct SymbolMeasure {
  double left = 0, right = 0;    // the first bar's left edge, the last bar's right edge
  double narrow = 0;             // X, the module: the narrow elements' width
  double ratio = 0;              // N: the wide elements' width over X
  std::vector<BarBlock> blocks;  // top to bottom, white between them
  double leftQuietZone = 0, rightQuietZone = 0;
};

// The symbol that a scan line across the bars meets: the line that crosses
// the most bars, over the height where every line meets the same ones.
// Nothing when there are no bars.
std::optional<SymbolMeasure> MeasureSymbol(const std::vector<const Box*>& bars);

// White beside the symbol on each of its rows, up to the next ink on the
// page (bars, or any text's cell) or the paper's edge.
void MeasureQuietZones(SymbolMeasure& symbol, const PageInk& ink, double paperWidth);

// The white recommended on either side.
double LeastQuietZone(const SymbolMeasure& symbol);

// "X 0.0292 in, N 2.00, bars 0.250 in tall in one block, ..."
std::string DescribeSymbol(const SymbolMeasure& symbol);

// One sentence for each recommendation that the symbol does not meet.
std::vector<std::string> UnmetRecommendations(const SymbolMeasure& symbol);

}  // namespace lumvar::preview
