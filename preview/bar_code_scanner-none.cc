// Built without zbar's headers: no --scan.
#include "preview/bar_code_scanner.h"

namespace lumvar::preview {

bool ScannerSupported() { return false; }

std::vector<std::string> ScanRaster(const Raster&, std::string& error) {
  error = "--scan is not built in (build with libzbar-dev)";
  return {};
}

}  // namespace lumvar::preview
