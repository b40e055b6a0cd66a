#include "preview/scan/scan_area.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumvar::preview {
namespace {

// About 300 dpi at a whole number of pixels to the module, and at least 3,
// so that a module's edges fall on pixel edges and no module vanishes.
TEST(ScanAreaTest, ResolutionFollowsTheModuleNotThePicture) {
  struct Case {
    double module;
    double pixels;  // to the module
    int lineStep;   // about 1/100 in
  };
  const Case cases[] = {{7.0 / 240, 9, 3}, {1.0 / 60, 5, 3}, {0.02, 6, 3}, {0.001, 3, 30}, {0.1, 30, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const double dpi = ScanDpiFor(c.module);
    EXPECT_NEAR(dpi * c.module, c.pixels, 1e-9);
    EXPECT_EQ(LineStepAt(dpi), c.lineStep);
  }
}

// Each box becomes ink from the pixel of its left edge to the one of its
// right, counted from the origin, cut to the area; the rest is paper.
TEST(ScanAreaTest, BoxesArePaintedOnTheirPixelsAndCutToTheArea) {
  const double module = 7.0 / 240, origin = 0.3;
  const ScanArea area{origin - 10 * module, 1, origin + 12 * module, 1.25, ScanDpiFor(module), origin};
  const Box bar{origin, 1.1, origin + 2 * module, 1.2, 0};
  const Box cut{origin + 11 * module, 0.9, origin + 20 * module, 1.05, 0};  // beyond the area's right and top
  const LightImage image = PaintScanArea({&bar, &cut}, area);
  ASSERT_EQ(image.width, 22 * 9);
  ASSERT_EQ(image.height, static_cast<int>(std::ceil(0.25 * area.dpi)));
  const auto light = [&image](int x, int y) {
    return image
        .light[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
  };
  const int barTop = static_cast<int>(std::lround(0.1 * area.dpi)),
            barBottom = static_cast<int>(std::lround(0.2 * area.dpi));
  const int cutBottom = static_cast<int>(std::lround(0.05 * area.dpi));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool inBar = x >= 90 && x < 108 && y >= barTop && y < barBottom;
      const bool inCut = x >= 189 && y < cutBottom;
      ASSERT_EQ(light(x, y), inBar || inCut ? 0 : 255) << x << "," << y;
    }
  }
}

TEST(ScanAreaTest, AbsurdAreasAreRefused) {
  EXPECT_FALSE(TooLargeToScan({4000, 4000}));
  EXPECT_TRUE(TooLargeToScan({5000, 4000}));
  EXPECT_TRUE(TooLargeToScan({1'000'000'000'000, 1}));
  const ScanArea huge{0, 0, 1e12, 1e12, 300, 0};
  EXPECT_TRUE(TooLargeToScan(PixelSizeOf(huge)));
  EXPECT_EQ(DescribeSize({671, 237538}, 308.57), "671 x 237538 pixels at 309 dpi");
}

}  // namespace
}  // namespace lumvar::preview
