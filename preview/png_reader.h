// A PNG file read as grey levels, with the resolution that it states.
#pragma once

#include <optional>
#include <string>

#include "preview/model/failure.h"
#include "preview/scan/grade/image_grade.h"

namespace lumvar::preview {

struct GreyPicture {
  grade::GreyImage image;
  std::optional<double> dpi;  // from its pHYs chunk, when that is in metres
};

// Any PNG: colour is turned to grey by its luminance, what is transparent
// is paper, 16 bits are cut to 8.
Result<GreyPicture> ReadGreyPng(const std::string& path);

}  // namespace lumvar::preview
