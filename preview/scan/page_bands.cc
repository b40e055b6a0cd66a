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

bool Holds(const PageBand& band, std::size_t label) {
  return std::binary_search(band.labels.begin(), band.labels.end(), label);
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
    std::vector<std::size_t> labels;
    std::set_union(into.labels.begin(), into.labels.end(), band.labels.begin(), band.labels.end(),
                   std::back_inserter(labels));
    into.labels = std::move(labels);
  }
  open.erase(open.begin() + static_cast<std::ptrdiff_t>(first) + 1,
             open.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  return into;
}

// The cell joins every band near it, and, when a label printed it, every
// band that lies between it and that label's band: a label's area spans
// them.
void Take(PageBands& bands, std::size_t page, const PrintedCell& cell, std::size_t label) {
  std::vector<PageBand>& open = bands.open;
  double top = cell.y, bottom = cell.y + cell.height;
  if (label != kNoLabel)
    for (const PageBand& band : open)
      if (Holds(band, label)) {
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
  if (label != kNoLabel && !Holds(band, label))
    band.labels.insert(std::upper_bound(band.labels.begin(), band.labels.end(), label), label);
}

}  // namespace

void TakeChunk(PageBands& bands, const PrintedChunk& chunk, const LabelOfOffset& labelOf, std::vector<PageBand>& done) {
  for (const PrintedCell& cell : chunk.cells) {
    bands.lastLabel = labelOf(cell.offset);
    Take(bands, chunk.page, cell, bands.lastLabel);
  }
  // From the top: a band that no cell still to come comes near, and that
  // no cell of the label still being printed may join.
  std::size_t closed = 0;
  for (const PageBand& band : bands.open) {
    const bool reachable = band.bottom + kBandGap >= chunk.leastNextTop;
    const bool labelled = bands.lastLabel != kNoLabel && Holds(band, bands.lastLabel);
    if (!chunk.pageEnds && (reachable || labelled)) break;
    ++closed;
  }
  std::move(bands.open.begin(), bands.open.begin() + static_cast<std::ptrdiff_t>(closed), std::back_inserter(done));
  bands.open.erase(bands.open.begin(), bands.open.begin() + static_cast<std::ptrdiff_t>(closed));
}

bool HoldsLabel(const PageBands& bands, std::size_t label) {
  return std::any_of(bands.open.begin(), bands.open.end(),
                     [label](const PageBand& band) { return Holds(band, label); });
}

}  // namespace lumvar::preview
