#include "preview/scan/grade/print_model.h"

#include <algorithm>
#include <cmath>

namespace lumvar::grade {
namespace {

constexpr double kMillimetresPerInch = 25.4;

// Samples to the module, and to the aperture's diameter, at the least.
constexpr double kSamplesPerModule = 24, kSamplesPerAperture = 16;

struct Span {
  double x0 = 0, x1 = 0;
};

// What is inked along the line at height y: spans, overlapping or not.
std::vector<Span> InkedSpans(const std::vector<BarRect>& bars, double y, double module, const PrintModel& model) {
  std::vector<Span> spans;
  for (const BarRect& bar : bars) {
    if (model.process == PrintProcess::kToner) {
      const double g = model.tonerGain;
      if (y >= bar.y0 - g && y < bar.y1 + g) spans.push_back({bar.x0 - g, bar.x1 + g});
      continue;
    }
    // A dot at the middle of each column cell and each pin's row.
    const double r = model.dotDiameter / 2;
    const double column = module / model.dotColumnsPerModule;
    const int columns = static_cast<int>(std::lround((bar.x1 - bar.x0) / column));
    const int rows = static_cast<int>(std::lround((bar.y1 - bar.y0) / model.pinPitch));
    for (int j = 0; j < rows; ++j) {
      const double dy = y - (bar.y0 + (j + 0.5) * model.pinPitch);
      if (std::abs(dy) >= r) continue;
      const double half = std::sqrt(r * r - dy * dy);
      for (int k = 0; k < columns; ++k) {
        const double xc = bar.x0 + (k + 0.5) * column;
        spans.push_back({xc - half, xc + half});
      }
    }
  }
  return spans;
}

// The inked fraction of each sample cell of a row.
std::vector<double> CoverageRow(std::vector<Span> spans, double x0, double pitch, int n) {
  std::vector<double> covered(n, 0.0);
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
  // Merged first, so that overlapping dots are not counted twice.
  std::vector<Span> merged;
  for (const Span& s : spans) {
    if (!merged.empty() && s.x0 <= merged.back().x1)
      merged.back().x1 = std::max(merged.back().x1, s.x1);
    else
      merged.push_back(s);
  }
  for (const Span& s : merged) {
    const int first = std::max(0, static_cast<int>(std::floor((s.x0 - x0) / pitch)));
    const int last = std::min(n - 1, static_cast<int>(std::floor((s.x1 - x0) / pitch)));
    for (int i = first; i <= last; ++i) {
      const double c0 = x0 + i * pitch, c1 = c0 + pitch;
      covered[i] += std::max(0.0, std::min(c1, s.x1) - std::max(c0, s.x0)) / pitch;
    }
  }
  return covered;
}

}  // namespace

// Office paper and toner, for a LaserJet; paper and a fabric ribbon's ink,
// and round dots, for a 9-pin head. The figures' sources are in the manual.
PrintModel LaserModel() {
  PrintModel m;
  m.name = "a LaserJet on office paper";
  m.process = PrintProcess::kToner;
  m.paper = 0.85;
  m.ink = 0.05;
  m.tonerGain = 0.02;
  return m;
}

PrintModel NinePinModel() {
  PrintModel m;
  m.name = "a 9-pin printer with a fabric ribbon";
  m.process = PrintProcess::kDots;
  m.paper = 0.85;
  m.ink = 0.20;
  m.dotDiameter = 0.36;
  m.pinPitch = kMillimetresPerInch / 72;
  m.dotColumnsPerModule = 6;
  return m;
}

PrintModel AsDrawnModel() {
  PrintModel m;
  m.name = "the bars as drawn";
  m.process = PrintProcess::kToner;
  m.paper = 1;
  m.ink = 0;
  m.tonerGain = 0;
  return m;
}

ScanProfile PredictProfile(const std::vector<BarRect>& bars, double y, double x0, double x1, double module,
                           const PrintModel& model, const Aperture& aperture) {
  ScanProfile profile;
  profile.nominalX = module;
  profile.pitch = std::min(module / kSamplesPerModule, aperture.diameter / kSamplesPerAperture);
  const double pitch = profile.pitch;
  const int n = std::max(1, static_cast<int>(std::lround((x1 - x0) / pitch)));
  // The aperture as a disc of sample cells, row by row: each row's half
  // chord, in samples.
  const double r = aperture.diameter / 2;
  const int reach = std::max(0, static_cast<int>(std::floor(r / pitch)));
  std::vector<double> sum(n, 0.0);
  double weight = 0;
  for (int j = -reach; j <= reach; ++j) {
    const double dy = j * pitch;
    const int half = static_cast<int>(std::floor(std::sqrt(std::max(0.0, r * r - dy * dy)) / pitch));
    const std::vector<double> row = CoverageRow(InkedSpans(bars, y + dy, module, model), x0, pitch, n);
    // A running window of the row's cells: beyond the ends, the end cell.
    for (int i = 0; i < n; ++i)
      for (int k = -half; k <= half; ++k) sum[i] += row[std::clamp(i + k, 0, n - 1)];
    weight += 2 * half + 1;
  }
  profile.reflectance.resize(n);
  for (int i = 0; i < n; ++i) {
    const double covered = std::min(1.0, sum[i] / weight);
    profile.reflectance[i] = model.paper - (model.paper - model.ink) * covered;
  }
  return profile;
}

}  // namespace lumvar::grade
