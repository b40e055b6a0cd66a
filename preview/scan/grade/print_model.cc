#include "preview/scan/grade/print_model.h"

#include <algorithm>
#include <cmath>

namespace lumvar::grade {
namespace {

constexpr double kMillimetresPerInch = 25.4;

// Samples to the module, and to the aperture's diameter, at the least.
constexpr double kSamplesPerModule = 24, kSamplesPerAperture = 16;

using Span = InkSpan;

// The sample pitch along the line, and the aperture's reach in samples.
double SamplePitch(double module, const Aperture& aperture) {
  return std::min(module / kSamplesPerModule, aperture.diameter / kSamplesPerAperture);
}
int ReachInSamples(double pitch, const Aperture& aperture) {
  return std::max(0, static_cast<int>(std::floor(aperture.diameter / 2 / pitch)));
}

// What is inked along the line at height y: spans, overlapping or not.
std::vector<Span> InkedSpans(const std::vector<BarRect>& bars, double y, double module, const PrintModel& model) {
  std::vector<Span> spans;
  for (const BarRect& bar : bars) {
    if (model.process == PrintProcess::kToner) {
      const double g = model.tonerGain;
      if (y >= bar.y0 - g && y < bar.y1 + g) spans.push_back({bar.x0 - g, bar.x1 + g});
      continue;
    }
    // A dot at the middle of each column cell and each pin's row. The dots
    // of one column meet the line in chords about one middle: the widest
    // is what the column inks, and columns whose chords touch ink one span.
    const double r = model.dotDiameter / 2;
    const double column = module / model.dotColumnsPerModule;
    const int columns = static_cast<int>(std::lround((bar.x1 - bar.x0) / column));
    const int rows = static_cast<int>(std::lround((bar.y1 - bar.y0) / model.pinPitch));
    double half = 0;
    for (int j = 0; j < rows; ++j) {
      const double dy = y - (bar.y0 + (j + 0.5) * model.pinPitch);
      if (std::abs(dy) < r) half = std::max(half, std::sqrt(r * r - dy * dy));
    }
    if (half <= 0 || columns <= 0) continue;
    const double first = bar.x0 + 0.5 * column;
    if (2 * half >= column) {
      spans.push_back({first - half, first + (columns - 1) * column + half});
      continue;
    }
    for (int k = 0; k < columns; ++k) spans.push_back({first + k * column - half, first + k * column + half});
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

std::vector<std::vector<InkSpan>> InkUnderAperture(const std::vector<BarRect>& bars, double y, double module,
                                                   const PrintModel& model, const Aperture& aperture) {
  const double pitch = SamplePitch(module, aperture);
  const int reach = ReachInSamples(pitch, aperture);
  std::vector<std::vector<InkSpan>> ink;
  ink.reserve(static_cast<std::size_t>(2 * reach + 1));
  for (int j = -reach; j <= reach; ++j) ink.push_back(InkedSpans(bars, y + j * pitch, module, model));
  return ink;
}

ScanProfile PredictProfile(const std::vector<BarRect>& bars, double y, double x0, double x1, double module,
                           const PrintModel& model, const Aperture& aperture) {
  return ProfileOfInk(InkUnderAperture(bars, y, module, model, aperture), x0, x1, module, model, aperture);
}

ScanProfile ProfileOfInk(const std::vector<std::vector<InkSpan>>& ink, double x0, double x1, double module,
                         const PrintModel& model, const Aperture& aperture) {
  ScanProfile profile;
  profile.nominalX = module;
  profile.pitch = SamplePitch(module, aperture);
  const double pitch = profile.pitch;
  const int n = std::max(1, static_cast<int>(std::lround((x1 - x0) / pitch)));
  // The aperture as a disc of sample cells, row by row: each row's half
  // chord, in samples.
  const double r = aperture.diameter / 2;
  const int reach = ReachInSamples(pitch, aperture);
  std::vector<double> sum(n, 0.0);
  double weight = 0;
  // Rows of the disc that cross the same ink (most rows, inside bars of one
  // height) share their cells.
  const std::vector<Span>* lastSpans = nullptr;
  std::vector<double> row, before(n + 1, 0.0);
  for (int j = -reach; j <= reach; ++j) {
    const double dy = j * pitch;
    const int half = static_cast<int>(std::floor(std::sqrt(std::max(0.0, r * r - dy * dy)) / pitch));
    const std::vector<Span>& spans = ink[static_cast<std::size_t>(j + reach)];
    if (!lastSpans || spans != *lastSpans) {
      row = CoverageRow(spans, x0, pitch, n);
      for (int i = 0; i < n; ++i) before[i + 1] = before[i] + row[i];
      lastSpans = &spans;
    }
    // A running window of the row's cells, beyond the ends the end cell,
    // summed from the row's running totals: a label's ten scans are then
    // as quick as its picture.
    for (int i = 0; i < n; ++i) {
      const int first = i - half, last = i + half;
      const int a = std::max(first, 0), b = std::min(last, n - 1);
      sum[i] += before[b + 1] - before[a] + std::max(0, -first) * row[0] + std::max(0, last - (n - 1)) * row[n - 1];
    }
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
