/*
 * Turns an area in inches into a grey image for the scanner: a resolution is chosen from the
 * module width, the area is measured in pixels, and the boxes are painted as ink. Columns are
 * counted from originX and rows from the area's top, so the painter shifts columns by the area's
 * first one. PaintScanArea narrows the size to int and allocates it, so TooLargeToScan is to be
 * asked first.
 */
#include "preview/scan/scan_area.h"

#include "base/same_place.h"

#include <algorithm>
#include <cmath>

namespace lumvar::preview {
namespace {

constexpr double kScanDpi = 300;
constexpr double kLeastModulePixels = 3;
constexpr double kScanLinesPerInch = 100;
constexpr long long kMostScanPixels = 16'000'000;

constexpr unsigned char kPaper = 255, kInk = 0;

// Pixel edges counted from the origin: the area's left edge is the first.
long long FirstColumn(const ScanArea& area) { return std::llround(std::floor((area.x0 - area.originX) * area.dpi)); }

long long Column(const ScanArea& area, double x) { return std::llround((x - area.originX) * area.dpi); }

long long Row(const ScanArea& area, double y) { return std::llround((y - area.y0) * area.dpi); }

}  // namespace

double ScanDpiFor(double module) {
  // Keeps a zero module from dividing by zero below.
  module = std::max(module, kSamePlace);
  // A module of 0.0292 in takes 8.76 pixels at 300 dpi, rounded up to 9, which gives about 308
  // dpi; one of 0.005 in is raised to 3 pixels, or 600 dpi.
  return std::max(kLeastModulePixels, std::ceil(kScanDpi * module - kSamePlace)) / module;
}

int LineStepAt(double dpi) { return std::max(1, static_cast<int>(dpi / kScanLinesPerInch)); }

PixelSize PixelSizeOf(const ScanArea& area) {
  const double right = std::ceil((area.x1 - area.originX) * area.dpi);
  const double width = right - static_cast<double>(FirstColumn(area));
  const double height = std::ceil((area.y1 - area.y0) * area.dpi);
  // Kept within range whatever the area: a size this large is refused.
  const auto bounded = [](double pixels) { return static_cast<long long>(std::clamp(pixels, 0.0, 1e15)); };
  return {bounded(width), bounded(height)};
}

bool TooLargeToScan(const PixelSize& size) {
  // Each side is tested before the product, which could overflow with sides of up to 1e15.
  return size.width > kMostScanPixels || size.height > kMostScanPixels || size.width * size.height > kMostScanPixels;
}

std::string DescribeSize(const PixelSize& size, double dpi) {
  return std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels at " +
         std::to_string(std::lround(dpi)) + " dpi";
}

LightImage PaintScanArea(const std::vector<const Box*>& boxes, const ScanArea& area) {
  const PixelSize size = PixelSizeOf(area);
  LightImage image;
  image.width = static_cast<int>(size.width);
  image.height = static_cast<int>(size.height);
  image.light.assign(static_cast<std::size_t>(size.width * size.height), kPaper);
  const long long first = FirstColumn(area);
  for (const Box* box : boxes) {
    // A box outside the area is clamped to an empty span and paints nothing.
    const long long x0 = std::clamp(Column(area, box->x0) - first, 0LL, size.width);
    const long long x1 = std::clamp(Column(area, box->x1) - first, 0LL, size.width);
    const long long y0 = std::clamp(Row(area, box->y0), 0LL, size.height);
    const long long y1 = std::clamp(Row(area, box->y1), 0LL, size.height);
    for (long long y = y0; y < y1; ++y)
      std::fill(image.light.begin() + y * size.width + x0, image.light.begin() + y * size.width + x1, kInk);
  }
  return image;
}

}  // namespace lumvar::preview
