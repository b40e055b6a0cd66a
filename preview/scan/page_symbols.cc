/*
 * Reads the Code 39 symbols in one band of a page, whatever printed them. ScanPageBand groups the
 * band's bars into clusters by height, puts a margin around each, cuts the area into strips small
 * enough to scan, and decodes strip by strip. PageScan carries the pixel counts and the symbols
 * found from one call to the next, so the bands of one page must come one after another: a change
 * of page starts the page's count again.
 */
#include "preview/scan/page_symbols.h"

#include <algorithm>

#include "preview/scan/page_bands.h"
#include "preview/scan/scan_area.h"
#include "preview/scan/symbol_quality.h"

namespace lumvar::preview {
namespace {

// Bars closer than this one above the other are scanned together: they
// may be the rows of one symbol.
constexpr double kRowsApart = 1.0 / 8;
static_assert(kRowsApart <= kBandGap, "a band of a page holds all that its bars are scanned with");
// The most pixels decoded for one page.
constexpr double kMostPagePixels = 96e6;

// Bars scanned together, and the box around them.
struct BarCluster {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double narrowest = 0;  // bar
};

// The bars come sorted by top, so comparing each with the last cluster is enough, and a cluster's
// y0 never changes. Only height counts: bars side by side share a cluster however far apart they
// are. After a cluster that ends at 2.0, a bar from 2.125 still joins it, and one from 2.2 starts
// another.
std::vector<BarCluster> ClustersOf(const PageInk& ink) {
  std::vector<BarCluster> clusters;
  for (const Box& bar : ink.bars.marks) {
    BarCluster* last = clusters.empty() ? nullptr : &clusters.back();
    if (last && bar.y0 <= last->y1 + kRowsApart) {
      *last = {std::min(last->x0, bar.x0), last->y0, std::max(last->x1, bar.x1), std::max(last->y1, bar.y1),
               std::min(last->narrowest, bar.x1 - bar.x0)};
    } else {
      clusters.push_back({bar.x0, bar.y0, bar.x1, bar.y1, bar.x1 - bar.x0});
    }
  }
  return clusters;
}

ScanArea AreaOf(const BarCluster& cluster, const PageDrawing& drawing) {
  // The quiet zone, in the narrowest bar's widths.
  const double margin = kQuietZoneModules * cluster.narrowest;
  return {std::max(0.0, cluster.x0 - margin),
          std::max(0.0, cluster.y0 - kRowsApart),
          std::min(drawing.width, cluster.x1 + margin),
          cluster.y1 + kRowsApart,
          ScanDpiFor(cluster.narrowest),
          0};
}

// Strips of equal height, as few as fit the most a scan may take, one
// below the other.
std::vector<ScanArea> StripsOf(const ScanArea& area) {
  const double height = area.y1 - area.y0;
  int count = 1;
  // Holds count by reference, so each call sees the count as doubled so far. An area 8 inches high
  // that fits only in quarters goes from 1 to 2 to 4, giving strips of 2 inches. Doubling stops
  // once a strip is less than two pixels high.
  const auto strip = [&area, height, &count](int i) {
    ScanArea strip = area;
    strip.y0 = area.y0 + height * i / count;
    strip.y1 = area.y0 + height * (i + 1) / count;
    return strip;
  };
  while (TooLargeToScan(PixelSizeOf(strip(0))) && height * area.dpi / count >= 2) count *= 2;
  std::vector<ScanArea> strips;
  strips.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) strips.push_back(strip(i));
  return strips;
}

}  // namespace

Result<Done> ScanPageBand(const InkedPage& band, std::size_t page, BarCodeScanner& scanner, PageScan& scan) {
  if (page != scan.page) {
    scan.page = page;
    scan.pagePixels = 0;
  }
  // A short stream still gets one full page's allowance; a longer one gets more in proportion to
  // its bytes.
  const double mostPixels =
      std::max(kMostPagePixels, static_cast<double>(kMostPixelsPerByte) * static_cast<double>(scan.streamBytes));
  for (const BarCluster& cluster : ClustersOf(band.ink)) {
    const ScanArea area = AreaOf(cluster, band.drawing);
    const PixelSize size = PixelSizeOf(area);
    const double pixels = static_cast<double>(size.width) * static_cast<double>(size.height);
    // Counted before anything is painted, so an area that goes past a limit costs no decoding.
    scan.pagePixels += pixels;
    scan.pixels += pixels;
    if (scan.pagePixels > kMostPagePixels)
      return Failure{"the bars on page " + std::to_string(page + 1) + " are too many to scan, " +
                     DescribeSize(size, area.dpi) + " and more"};
    if (scan.pixels > mostPixels)
      return Failure{"the bars on pages 1 to " + std::to_string(page + 1) + " are too many to scan for a stream of " +
                     std::to_string(scan.streamBytes) + " bytes"};
    // A symbol that crosses from one strip into the next may be read in both, so each text is kept
    // once for a cluster. The same text in another cluster is listed again.
    std::vector<std::string> found;
    for (const ScanArea& strip : StripsOf(area)) {
      const int step = LineStepAt(strip.dpi);
      Result<std::vector<std::string>> decoded = DecodeCode39(
          scanner, PaintScanArea(MarksAcross(band.ink.bars, strip.y0, strip.y1), strip), ScanLines{step, step});
      // Symbols from the clusters before this one stay in scan.
      if (const Failure* failure = std::get_if<Failure>(&decoded)) return *failure;
      for (std::string& text : std::get<std::vector<std::string>>(decoded))
        if (std::find(found.begin(), found.end(), text) == found.end()) found.push_back(std::move(text));
    }
    for (std::string& text : found) scan.symbols.push_back({page, std::move(text)});
  }
  return Done{};
}

}  // namespace lumvar::preview
