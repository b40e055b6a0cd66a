#include "preview/scan/grade/aperture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/millimetres.h"

namespace lumvar::grade {
namespace {

constexpr double kMillimetresPerMil = kMillimetresPerInch / 1000;

struct ApertureStep {
  double largestX;  // mm
  Aperture aperture;
};

// ISO/IEC 15416, the apertures for ranges of X.
constexpr std::array<ApertureStep, 4> kApertureSteps{{
    {0.180, {3, 0.075}},
    {0.330, {5, 0.125}},
    {0.635, {10, 0.250}},
    {1e9, {20, 0.500}},
}};

// The area of the circle between the vertical line through its centre and
// the one at x, negative to the left of the centre.
double DiscArea(double x, double radius) {
  const double u = std::clamp(x / radius, -1.0, 1.0);
  return radius * radius * (u * std::sqrt(1 - u * u) + std::asin(u));
}

}  // namespace

Aperture ApertureForX(double x) {
  for (const ApertureStep& step : kApertureSteps)
    if (x <= step.largestX) return step.aperture;
  return kApertureSteps.back().aperture;
}

Aperture ApertureOfMils(double mils) { return {static_cast<int>(std::lround(mils)), mils * kMillimetresPerMil}; }

std::vector<double> BlurWithAperture(const std::vector<double>& reflectance, double pitch, double diameter) {
  const int n = static_cast<int>(reflectance.size());
  const double radius = diameter / 2;
  if (n == 0 || pitch <= 0 || radius <= 0) return reflectance;
  // Weights of the strips at offsets -reach..reach from the centre sample.
  const int reach = static_cast<int>(std::ceil(radius / pitch - 0.5));
  std::vector<double> weights;
  for (int k = -reach; k <= reach; ++k)
    weights.push_back(DiscArea((k + 0.5) * pitch, radius) - DiscArea((k - 0.5) * pitch, radius));
  double total = 0;
  for (const double w : weights) total += w;
  std::vector<double> blurred(reflectance.size());
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    for (int k = -reach; k <= reach; ++k) sum += weights[k + reach] * reflectance[std::clamp(i + k, 0, n - 1)];
    blurred[i] = sum / total;
  }
  return blurred;
}

}  // namespace lumvar::grade
