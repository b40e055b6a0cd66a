// Decodes the Code 39 symbols in a grey picture with zbar. zbar is loaded
// only for --scan: it brings some twenty libraries with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "preview/model/failure.h"

namespace lumvar::preview {

// A picture as zbar reads it (Y800): light, not ink, 255 for paper and 0
// for full ink, row by row.
struct LightImage {
  int width = 0, height = 0;
  std::vector<unsigned char> light;
};

// Which scan lines zbar follows, one every so many pixels (0: none). A
// label's bars stand upright, so rows are enough; a page that holds anything
// is read both ways.
struct ScanLines {
  int rowStep = 1;
  int columnStep = 1;
};

// zbar and its image scanner, set up once for the run.
struct BarCodeScanner;
struct CloseBarCodeScanner {
  void operator()(BarCodeScanner* scanner) const;
};
using ScannerHandle = std::unique_ptr<BarCodeScanner, CloseBarCodeScanner>;

Result<ScannerHandle> OpenBarCodeScanner();

// What each Code 39 symbol in the picture reads as, without its start and
// stop characters, from left to right. zbar reports identical symbols of
// one picture once. A failure when there is no memory for the work.
Result<std::vector<std::string>> DecodeCode39(BarCodeScanner& scanner, const LightImage& image, ScanLines lines);

}  // namespace lumvar::preview
