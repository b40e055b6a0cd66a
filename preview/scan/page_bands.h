// The print on a page in bands: groups of cells that lie more than
// kBandGap, in height, from every cell of the page outside them. What the
// layout makes of a band's cells alone (bars joined, runs of text), and
// what lies within kBandGap above, below or beside any of them, is what it
// makes of the whole page; so a scan can take a page a band at a time, and
// let each band go once the stream has gone on past it, whatever the length
// of the page. The cells of one tie (the bytes of one label) are kept in one
// band of each page they reach.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "preview/model/stream_interpreter.h"

namespace lumvar::preview {

inline constexpr double kBandGap = 1.0 / 8;

inline constexpr std::size_t kNoTie = std::numeric_limits<std::size_t>::max();

struct PageBand {
  std::size_t page = 0;
  double top = 0, bottom = 0;      // of its cells
  std::vector<PrintedCell> cells;  // in stream order
  std::vector<std::size_t> ties;   // of its cells, ascending, each once
};

// The bands of the page being printed that cells still to come may join.
struct PageBands {
  std::vector<PageBand> open;    // top to bottom, each more than kBandGap from the next
  std::size_t lastTie = kNoTie;  // of the last cell taken: more of its cells may follow
};

// The tie of the cell printed by the byte at this offset, or kNoTie; asked
// of offsets in stream order.
using TieOfOffset = std::function<std::size_t(std::size_t offset)>;

// Takes the cells of the next part of the stream, and hands to done, top to
// bottom and page by page, each band that nothing still to come can join.
void TakePart(PageBands& bands, const PrintedPart& part, const TieOfOffset& tieOf, std::vector<PageBand>& done);

// Whether a band still open holds cells of the tie.
bool HoldsTie(const PageBands& bands, std::size_t tie);

}  // namespace lumvar::preview
