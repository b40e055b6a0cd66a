// The print on a page in bands: groups of cells that lie more than
// kBandGap, in height, from every cell of the page outside them. What the
// layout makes of a band's cells alone (bars joined, runs of text), and
// what lies within kBandGap above, below or beside any of them, is what it
// makes of the whole page; so a scan can take a page a band at a time, and
// let each band go once the stream has gone on past it, whatever the length
// of the page. The cells that one label's bytes print are kept in one band
// of each page they reach.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "preview/model/stream_interpreter.h"

namespace lumvar::preview {

inline constexpr double kBandGap = 1.0 / 8;

// A cell that no label's bytes printed.
inline constexpr std::size_t kNoLabel = std::numeric_limits<std::size_t>::max();

struct PageBand {
  std::size_t page = 0;
  double top = 0, bottom = 0;       // of its cells
  std::vector<PrintedCell> cells;   // in stream order
  std::vector<std::size_t> labels;  // the numbers of its cells' labels, ascending, each once
};

// The bands of the page being printed that cells still to come may join.
struct PageBands {
  std::vector<PageBand> open;        // top to bottom, each more than kBandGap from the next
  std::size_t lastLabel = kNoLabel;  // of the last cell taken: more of its cells may follow
};

// The number of the label whose bytes hold this offset, or kNoLabel; asked
// of offsets in stream order.
using LabelOfOffset = std::function<std::size_t(std::size_t offset)>;

// Takes the cells of the next chunk of the stream, and hands to done, top to
// bottom and page by page, each band that nothing still to come can join.
void TakeChunk(PageBands& bands, const PrintedChunk& chunk, const LabelOfOffset& labelOf, std::vector<PageBand>& done);

// Whether a band still open holds cells of the label.
bool HoldsLabel(const PageBands& bands, std::size_t label);

}  // namespace lumvar::preview
