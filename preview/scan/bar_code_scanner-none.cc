// Built without zbar's headers: no --scan.
#include "preview/scan/bar_code_scanner.h"

namespace lumvar::preview {

struct BarCodeScanner {};

void CloseBarCodeScanner::operator()(BarCodeScanner* scanner) const { delete scanner; }

Result<ScannerHandle> OpenBarCodeScanner() { return Failure{"--scan is not built in (build with libzbar-dev)"}; }

Result<std::vector<std::string>> DecodeCode39(BarCodeScanner&, const LightImage&, ScanLines) {
  return std::vector<std::string>{};
}

}  // namespace lumvar::preview
