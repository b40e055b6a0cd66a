#include "preview/scan/page_bands.h"

#include <algorithm>
#include <iterator>

namespace lumvar::preview {
namespace {

// Whether a cell or band from top to bottom is close enough to the band to
// be one with it.
bool Near(const PageBand& band, double top, double bottom) {
  return band.top <= bottom + kBandGap && top <= band.bottom + kBandGap;
}

bool Holds(const PageBand& band, std::size_t tie) {
  return std::binary_search(band.ties.begin(), band.ties.end(), tie);
}

// The open bands from first to last become one, their cells still in stream
// order; returns it.
PageBand& Merge(std::vector<PageBand>& open, std::size_t first, std::size_t last) {
  PageBand& into = open[first];
  for (std::size_t i = first + 1; i <= last; ++i) {
    PageBand& band = open[i];
    into.top = std::min(into.top, band.top);
    into.bottom = std::max(into.bottom, band.bottom);
    const std::size_t middle = into.cells.size();
    into.cells.insert(into.cells.end(), band.cells.begin(), band.cells.end());
    std::inplace_merge(into.cells.begin(), into.cells.begin() + static_cast<std::ptrdiff_t>(middle), into.cells.end(),
                       [](const PrintedCell& a, const PrintedCell& b) { return a.offset < b.offset; });
    std::vector<std::size_t> ties;
    std::set_union(into.ties.begin(), into.ties.end(), band.ties.begin(), band.ties.end(), std::back_inserter(ties));
    into.ties = std::move(ties);
  }
  open.erase(open.begin() + static_cast<std::ptrdiff_t>(first) + 1,
             open.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  return into;
}

// The cell joins every band near it, and, with its tie, every band that
// lies between it and the band of its tie: a label's area spans them.
void Take(PageBands& bands, std::size_t page, const PrintedCell& cell, std::size_t tie) {
  std::vector<PageBand>& open = bands.open;
  double top = cell.y, bottom = cell.y + cell.height;
  if (tie != kNoTie)
    for (const PageBand& band : open)
      if (Holds(band, tie)) {
        top = std::min(top, band.top);
        bottom = std::max(bottom, band.bottom);
      }
  // The bands near it are neighbours in the list; joined, they may come
  // near the next ones.
  std::size_t first = 0, last = 0;
  bool found = false;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (!Near(open[i], top, bottom) || (found && i >= first && i <= last)) continue;
      first = found ? std::min(first, i) : i;
      last = found ? std::max(last, i) : i;
      found = grew = true;
      top = std::min(top, open[i].top);
      bottom = std::max(bottom, open[i].bottom);
    }
  }
  if (!found) {
    const auto place = std::find_if(open.begin(), open.end(), [top](const PageBand& band) { return band.top > top; });
    first = static_cast<std::size_t>(place - open.begin());
    open.insert(place, PageBand{page, top, bottom, {}, {}});
    last = first;
  }
  PageBand& band = Merge(open, first, last);
  band.top = std::min(band.top, top);
  band.bottom = std::max(band.bottom, bottom);
  band.cells.push_back(cell);  // the latest in the stream
  if (tie != kNoTie && !Holds(band, tie))
    band.ties.insert(std::upper_bound(band.ties.begin(), band.ties.end(), tie), tie);
}

}  // namespace

void TakePart(PageBands& bands, const PrintedPart& part, const TieOfOffset& tieOf, std::vector<PageBand>& done) {
  for (const PrintedCell& cell : part.cells) {
    bands.lastTie = tieOf(cell.offset);
    Take(bands, part.page, cell, bands.lastTie);
  }
  // From the top: a band that no cell still to come comes near, and that
  // no cell of the tie still being printed may join.
  std::size_t closed = 0;
  for (const PageBand& band : bands.open) {
    const bool reachable = band.bottom + kBandGap >= part.leastNextTop;
    const bool tied = bands.lastTie != kNoTie && Holds(band, bands.lastTie);
    if (!part.pageEnds && (reachable || tied)) break;
    ++closed;
  }
  std::move(bands.open.begin(), bands.open.begin() + static_cast<std::ptrdiff_t>(closed), std::back_inserter(done));
  bands.open.erase(bands.open.begin(), bands.open.begin() + static_cast<std::ptrdiff_t>(closed));
}

bool HoldsTie(const PageBands& bands, std::size_t tie) {
  return std::any_of(bands.open.begin(), bands.open.end(), [tie](const PageBand& band) { return Holds(band, tie); });
}

}  // namespace lumvar::preview
