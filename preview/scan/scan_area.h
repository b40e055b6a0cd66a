// An area of a page that the scan decodes, painted from the page's boxes at
// the scan's own resolution, whatever resolution a picture is written at.
#pragma once

#include <string>
#include <vector>

#include "preview/layout/page_layout.h"
#include "preview/scan/bar_code_scanner.h"

namespace lumvar::preview {

struct ScanArea {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inches from the page's top left
  double dpi = 0;
  // A place that falls on a pixel's edge: a symbol's first bar, so that at
  // a whole number of pixels to the module every module edge does too.
  double originX = 0;
};

// Pixels to decode for each byte of the stream that printed them. Any label
// of lumvar's takes at most some 1,400 for its area; far beyond, its bars
// are no symbol, and decoding them would only grind.
inline constexpr long long kMostPixelsPerByte = 2000;

struct PixelSize {
  long long width = 0, height = 0;
};

// About 300 dpi, at a whole number of pixels to the module, and never
// fewer than 3 however narrow the module.
double ScanDpiFor(double module);

// Scan lines about 1/100 inch apart: every so many pixels at this dpi.
int LineStepAt(double dpi);

PixelSize PixelSizeOf(const ScanArea& area);

// An area this large is no label: it is refused, not decoded.
bool TooLargeToScan(const PixelSize& size);

// "W x H pixels at D dpi"
std::string DescribeSize(const PixelSize& size, double dpi);

// The boxes as ink on white paper, cut to the area.
LightImage PaintScanArea(const std::vector<const Box*>& boxes, const ScanArea& area);

}  // namespace lumvar::preview
