// Paints a page into pixels, for PNG and for the scanner. Block glyphs have
// sharp edges, each on the pixel nearest its exact place.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "preview/page_layout.h"
#include "preview/text_font.h"

namespace lumvar::preview {

struct FreePixels {
  void operator()(unsigned char* pixels) const { std::free(pixels); }
};

// Ink, not light: 0 is paper and 255 full ink, so that a fresh raster is
// memory the system hands out zeroed, with nothing to clear.
struct Raster {
  int width = 0, height = 0;
  std::unique_ptr<unsigned char[], FreePixels> ink;  // row by row
  std::vector<bool> rowInked;                        // rows never drawn on are still all paper
  std::size_t Size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// Beyond this a picture is refused rather than tried.
inline constexpr long long kMostPixels = 400'000'000;
inline constexpr int kMostPixelsPerSide = 60'000;

// The size check comes first: an error names the size.
std::variant<Raster, std::string> PaintRaster(const std::vector<PageDrawing>& pages, double dpi, const TextFont& font);

// One bit to a pixel; the resolution is written into the file.
// The PNG file's bytes; an error text in error.
std::string EncodePng(const Raster& raster, double dpi, std::string& error);

}  // namespace lumvar::preview
