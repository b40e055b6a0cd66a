// Decodes the Code 39 symbols in a raster with zbar. zbar is loaded only
// for --scan: it brings some twenty libraries with it.
#pragma once

#include <string>
#include <vector>

#include "preview/raster_painter.h"

namespace lumvar::preview {

bool ScannerSupported();

// What each symbol found reads as, without its start and stop characters;
// an error text in error when zbar cannot be used.
std::vector<std::string> ScanRaster(const Raster& raster, std::string& error);

}  // namespace lumvar::preview
