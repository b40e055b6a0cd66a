// The grade of every Code 39 symbol in a grey image, such as a flatbed
// scan of a printed label: found along the rows or the columns, read either
// way, graded on ten lines across its inspection band.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "preview/scan/grade/aperture.h"
#include "preview/scan/grade/symbol_grade.h"

namespace lumvar::grade {

struct GreyImage {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;  // row by row, 0 black, 255 white
};

struct ImageGradeSettings {
  std::optional<double> dpi;           // the image's resolution, when known
  std::optional<double> apertureMils;  // else the standard's for the X
};

// The reflectance of a grey level: the image's own white, the level that
// all but the lightest 1 % of its pixels lie below, is 100 %, black 0 %.
inline constexpr double kWhitePercentile = 0.99;

// Without a resolution, the aperture is 0.8 X, as ISO/IEC 15416 has it for
// an X with no aperture of its own; it has no number in mils.
inline constexpr double kApertureOfX = 0.8;

struct GradedSymbol {
  std::string text;
  SymbolGrade grade;
  Aperture aperture;  // number 0 when it is 0.8 X
  double x = 0;       // mm, or pixels without a resolution
};

std::vector<GradedSymbol> GradeImage(const GreyImage& image, const ImageGradeSettings& settings);

}  // namespace lumvar::grade
