/*
 * Rebuilds a bar code symbol from its ink boxes and holds its measures against limits.
 * MeasureSymbol cuts the boxes into horizontal slices, picks the set of bars that stands for the
 * symbol, and derives its extent, rows, module and ratio from that set. MeasureQuietZones then
 * needs those edges and rows to fill in the two zones. DescribeSymbol and UnmetRecommendations
 * read everything, so they come last: until the zones are measured they stand at 0.
 */
#include "preview/scan/symbol_quality.h"

#include "base/same_place.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumvar::preview {
namespace {

// A figure this close to its limit meets it.
constexpr double kAtLimit = 1e-6;

// The recommendations.
constexpr double kLeastNarrow = 0.0075;
constexpr double kLeastRatio = 2.0, kMostRatio = 3.0;
// Below this X the least ratio rises: N 2.1 is enough at X 0.020 but not at X 0.015.
constexpr double kSmallNarrow = 0.020, kLeastRatioWhenSmall = 2.2;
constexpr double kLeastBarHeight = 0.25, kLeastHeightOfLength = 0.15;

// Each Code 39 character has five bars; a space after the fifth is the gap
// between characters, which is no part of a character's pattern.
constexpr std::size_t kBarsPerCharacter = 5;

struct Span {
  double x0 = 0, x1 = 0;
};

// The height between two neighbouring edges of bars, and the bars that
// cross all of it.
struct Slice {
  double top = 0, bottom = 0;
  std::vector<Span> bars;
};

// Compares bar by bar, so both lists must run from left to right, as BarsCrossing returns them.
bool SameBars(const std::vector<Span>& a, const std::vector<Span>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i].x0 - b[i].x0) > kSamePlace || std::fabs(a[i].x1 - b[i].x1) > kSamePlace) return false;
  return true;
}

// Bars that touch are one.
std::vector<Span> BarsCrossing(const std::vector<const Box*>& boxes, double y) {
  std::vector<Span> spans;
  for (const Box* box : boxes)
    if (box->y0 < y && box->y1 > y) spans.push_back({box->x0, box->x1});
  // The merge below looks only at the last bar, so the spans must come in order of their left
  // edges.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
  std::vector<Span> bars;
  for (const Span& span : spans) {
    if (!bars.empty() && span.x0 <= bars.back().x1 + kSamePlace) {
      // A span may end inside the bar before it: 0 to 3 followed by 1 to 2 must stay 0 to 3.
      bars.back().x1 = std::max(bars.back().x1, span.x1);
    } else {
      bars.push_back(span);
    }
  }
  return bars;
}

// Boxes from 0 to 1 and from 0.5 to 1.5 give the edges 0, 0.5, 1 and 1.5, hence three slices.
// Between two neighbouring edges no box begins or ends, so one line through the middle tells which
// bars cross the whole slice.
std::vector<Slice> SliceBars(const std::vector<const Box*>& boxes) {
  std::vector<double> edges;
  for (const Box* box : boxes) {
    edges.push_back(box->y0);
    edges.push_back(box->y1);
  }
  std::sort(edges.begin(), edges.end());
  std::vector<Slice> slices;
  for (std::size_t i = 1; i < edges.size(); ++i) {
    if (edges[i] - edges[i - 1] <= kSamePlace) continue;
    std::vector<Span> bars = BarsCrossing(boxes, (edges[i - 1] + edges[i]) / 2);
    // White strips are left out, so neighbours in the list need not touch; BlocksWith finds the
    // rows by those gaps.
    if (!bars.empty()) slices.push_back({edges[i - 1], edges[i], std::move(bars)});
  }
  return slices;
}

// Adds up slices that lie apart too, so a symbol printed in several rows counts with the height of
// all of them.
double HeightWith(const std::vector<Slice>& slices, const std::vector<Span>& bars) {
  double height = 0;
  for (const Slice& slice : slices)
    if (SameBars(slice.bars, bars)) height += slice.bottom - slice.top;
  return height;
}

// The bars most scan lines meet whole: the most bars, then the tallest.
const std::vector<Span>& ScannedBars(const std::vector<Slice>& slices) {
  // Needs at least one slice. The result refers into slices, which must outlive it.
  const Slice* best = &slices.front();
  double bestHeight = HeightWith(slices, best->bars);
  for (const Slice& slice : slices) {
    if (slice.bars.size() < best->bars.size()) continue;
    const double height = HeightWith(slices, slice.bars);
    // More bars win whatever their height: 10 bars over 0.1 in beat 9 over 0.5 in. Height decides
    // only between equal counts, and on a tie the upper slice stays.
    if (slice.bars.size() > best->bars.size() || height > bestHeight + kSamePlace) {
      best = &slice;
      bestHeight = height;
    }
  }
  return best->bars;
}

std::vector<BarBlock> BlocksWith(const std::vector<Slice>& slices, const std::vector<Span>& bars) {
  std::vector<BarBlock> blocks;
  for (const Slice& slice : slices) {
    if (!SameBars(slice.bars, bars)) continue;
    // Slices come top to bottom, so touching the last block is enough to extend it. A slice with
    // other bars in between leaves a distance and so starts a new block.
    if (!blocks.empty() && slice.top <= blocks.back().bottom + kSamePlace) {
      blocks.back().bottom = slice.bottom;
    } else {
      blocks.push_back({slice.top, slice.bottom});
    }
  }
  return blocks;
}

// The widths of the bars and of the spaces inside characters.
std::vector<double> ElementWidths(const std::vector<Span>& bars) {
  // Ten bars have nine spaces, of which the one after the fifth bar is a gap, leaving 18 widths.
  // When the count is no multiple of five, the characters cannot be told apart and every space is
  // counted.
  const bool wholeCharacters = bars.size() % kBarsPerCharacter == 0;
  std::vector<double> widths;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    widths.push_back(bars[i].x1 - bars[i].x0);
    const bool gap = wholeCharacters && (i + 1) % kBarsPerCharacter == 0;
    if (i + 1 < bars.size() && !gap) widths.push_back(bars[i + 1].x0 - bars[i].x1);
  }
  return widths;
}

// Narrow and wide elements apart, halfway between the narrowest and the
// widest; when all are as wide, all are narrow.
void MeasureElements(const std::vector<double>& widths, SymbolMeasure& symbol) {
  // Needs at least one width. Widths of 0.01, 0.01 and 0.025 put the threshold at 0.0175, so
  // narrow is 0.01 and the ratio 2.5.
  const auto [least, most] = std::minmax_element(widths.begin(), widths.end());
  const double threshold = (*least + *most) / 2;
  double narrowSum = 0, wideSum = 0;
  int narrowCount = 0, wideCount = 0;
  for (const double width : widths) {
    if (width > threshold + kSamePlace) {
      wideSum += width;
      ++wideCount;
    } else {
      narrowSum += width;
      ++narrowCount;
    }
  }
  // Never divides by zero: the narrowest width cannot exceed the halfway point, so at least one
  // element is narrow.
  symbol.narrow = narrowSum / narrowCount;
  symbol.ratio = wideCount > 0 ? wideSum / wideCount / symbol.narrow : 1;
}

double TallestBlock(const SymbolMeasure& symbol) {
  double tallest = 0;
  for (const BarBlock& block : symbol.blocks) tallest = std::max(tallest, block.bottom - block.top);
  return tallest;
}

std::string Figure(double value, int decimals = 3) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// "a", "a and b", "a, b and c"
std::string Listed(const std::vector<std::string>& items) {
  std::string list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) list += i + 1 == items.size() ? " and " : ", ";
    list += items[i];
  }
  return list;
}

std::string DescribeBlocks(const std::vector<BarBlock>& blocks) {
  if (blocks.size() == 1) return "bars " + Figure(blocks[0].bottom - blocks[0].top) + " in tall in one block";
  std::vector<std::string> heights, gaps;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    heights.push_back(Figure(blocks[i].bottom - blocks[i].top));
    if (i > 0) gaps.push_back(Figure(blocks[i].top - blocks[i - 1].bottom));
  }
  // Compares the rounded figures, so rows of 0.2501 and 0.2499 in both read 0.250 and are told
  // once.
  const auto same = [](const std::vector<std::string>& list) {
    return std::all_of(list.begin(), list.end(), [&list](const std::string& item) { return item == list[0]; });
  };
  return "bars in " + std::to_string(blocks.size()) + " rows of " + (same(heights) ? heights[0] : Listed(heights)) +
         " in with " + (gaps.size() == 1 ? "a gap of " : "gaps of ") + (same(gaps) ? gaps[0] : Listed(gaps)) +
         " in between them";
}

}  // namespace

std::optional<SymbolMeasure> MeasureSymbol(const std::vector<const Box*>& bars) {
  const std::vector<Slice> slices = SliceBars(bars);
  // No slices means no boxes, or none with any height to speak of; the steps below all need at
  // least one bar.
  if (slices.empty()) return std::nullopt;
  const std::vector<Span>& scanned = ScannedBars(slices);
  SymbolMeasure symbol;
  symbol.left = scanned.front().x0;
  symbol.right = scanned.back().x1;
  symbol.blocks = BlocksWith(slices, scanned);
  MeasureElements(ElementWidths(scanned), symbol);
  return symbol;
}

void MeasureQuietZones(SymbolMeasure& symbol, const PageInk& ink, double paperWidth) {
  // The paper's edges are the widest the zones can be, and each mark beside a row can only narrow
  // them. A symbol from 1 to 3 in on 8.5 in paper starts with 1 and 5.5; a mark ending at 0.75
  // cuts the left zone to 0.25.
  double left = symbol.left, right = paperWidth - symbol.right;
  for (const BarBlock& block : symbol.blocks) {
    for (const MarksByTop* marks : {&ink.bars, &ink.letters}) {
      for (const Box* mark : MarksAcross(*marks, block.top, block.bottom)) {
        // Ink over the symbol itself is no part of either quiet zone.
        if (mark->x1 <= symbol.left + kSamePlace) left = std::min(left, symbol.left - mark->x1);
        if (mark->x0 >= symbol.right - kSamePlace) right = std::min(right, mark->x0 - symbol.right);
      }
    }
  }
  // A mark that overlaps the edge within the tolerance, or a symbol reaching past the paper, would
  // give a negative width.
  symbol.leftQuietZone = std::max(0.0, left);
  symbol.rightQuietZone = std::max(0.0, right);
}

double LeastQuietZone(const SymbolMeasure& symbol) { return kQuietZoneModules * symbol.narrow; }

std::string DescribeSymbol(const SymbolMeasure& symbol) {
  return "X " + Figure(symbol.narrow, 4) + " in, N " + Figure(symbol.ratio, 2) + ", " + DescribeBlocks(symbol.blocks) +
         ", quiet zones " + Figure(symbol.leftQuietZone) + " in left and " + Figure(symbol.rightQuietZone) +
         " in right, length " + Figure(symbol.right - symbol.left) + " in";
}

std::vector<std::string> UnmetRecommendations(const SymbolMeasure& symbol) {
  std::vector<std::string> unmet;
  // Rounded for the sentences only; the tests use the full values.
  const std::string x = Figure(symbol.narrow, 4), ratio = Figure(symbol.ratio, 2);
  if (symbol.narrow < kLeastNarrow - kAtLimit)
    unmet.push_back("X is " + x + " in, below the " + Figure(kLeastNarrow, 4) + " in recommended");
  // At most one sentence is given about N: with X 0.015, N 1.8 is reported here alone, while N 2.1
  // passes here and fails the stricter limit below.
  if (symbol.ratio < kLeastRatio - kAtLimit || symbol.ratio > kMostRatio + kAtLimit) {
    unmet.push_back("N is " + ratio + ", outside the " + Figure(kLeastRatio, 1) + " to " + Figure(kMostRatio, 1) +
                    " recommended");
  } else if (symbol.narrow < kSmallNarrow - kAtLimit && symbol.ratio < kLeastRatioWhenSmall - kAtLimit) {
    unmet.push_back("N is " + ratio + ", below the " + Figure(kLeastRatioWhenSmall, 1) +
                    " recommended when X is below " + Figure(kSmallNarrow) + " in");
  }
  const double leastQuiet = LeastQuietZone(symbol);
  for (const auto& [side, zone] : {std::pair{"left", symbol.leftQuietZone}, {"right", symbol.rightQuietZone}})
    if (zone < leastQuiet - kAtLimit)
      unmet.push_back(std::string("the ") + side + " quiet zone is " + Figure(zone) + " in, below the " +
                      Figure(leastQuiet) + " in (" + Figure(kQuietZoneModules, 0) + " X) recommended");
  const double length = symbol.right - symbol.left, height = TallestBlock(symbol);
  // The share of the length takes over beyond about 1.67 in: a 3 in symbol needs 0.45 in, a 1 in
  // symbol still 0.25. The tallest single row has to reach it, not the rows together.
  const double leastHeight = std::max(kLeastBarHeight, kLeastHeightOfLength * length);
  if (height < leastHeight - kAtLimit) {
    const std::string bars = symbol.blocks.size() == 1 ? "the bars are " : "the tallest row of bars is ";
    const std::string why =
        leastHeight > kLeastBarHeight
            ? " (" + Figure(kLeastHeightOfLength * 100, 0) + " % of the symbol's length of " + Figure(length) + " in)"
            : "";
    unmet.push_back(bars + Figure(height) + " in tall, below the " + Figure(leastHeight) + " in recommended" + why);
  }
  return unmet;
}

}  // namespace lumvar::preview
