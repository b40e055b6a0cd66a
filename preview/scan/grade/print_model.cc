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
    if (rows <= 0 || columns <= 0) continue;
    // The nearest pin's row gives the widest chord.
    const int nearest = std::clamp(static_cast<int>(std::lround((y - bar.y0) / model.pinPitch - 0.5)), 0, rows - 1);
    const double dy = y - (bar.y0 + (nearest + 0.5) * model.pinPitch);
    if (std::abs(dy) >= r) continue;
    const double half = std::sqrt(r * r - dy * dy);
    if (half <= 0) continue;
    const double first = bar.x0 + 0.5 * column;
    if (2 * half >= column) {
      spans.push_back({first - half, first + (columns - 1) * column + half});
      continue;
    }
    for (int k = 0; k < columns; ++k) spans.push_back({first + k * column - half, first + k * column + half});
  }
  return spans;
}

// The spans sorted and merged, so that overlapping dots are not counted
// twice.
std::vector<Span> MergedSpans(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
  std::vector<Span> merged;
  for (const Span& s : spans) {
    if (!merged.empty() && s.x0 <= merged.back().x1)
      merged.back().x1 = std::max(merged.back().x1, s.x1);
    else
      merged.push_back(s);
  }
  return merged;
}

// The inked length of [a, b] in merged spans.
double InkedLength(const std::vector<Span>& merged, double a, double b) {
  double length = 0;
  for (const Span& s : merged) length += std::max(0.0, std::min(b, s.x1) - std::max(a, s.x0));
  return length;
}

// The ink that each disc row sees, summed over the profile's samples as
// ramps: a window of half width A centred at c meets the span [s0, s1] for
// R(c - s0 + A) - R(c - s0 - A) - R(c - s1 + A) + R(c - s1 - A), where
// R(t) = max(t, 0). Each ramp starts at a sample and grows by the pitch at
// each sample after it, so a running total of the ramps' weights and of
// their weighted starts gives every sample's sum in one pass, however many
// rows the disc has: the row's cells need not be summed one by one.
struct RampSum {
  double x0 = 0, pitch = 0;
  std::vector<double> weight, weightedStart;  // of the ramps that start at each sample
  double constant = 0;                        // ink that every sample's window holds

  RampSum(double start, double step, int n) : x0(start), pitch(step), weight(n, 0.0), weightedStart(n, 0.0) {}

  // A ramp of weight w that is 0 up to u and grows as w (c - u) after it.
  void AddRamp(double w, double u) {
    const int n = static_cast<int>(weight.size());
    // The first sample whose centre c = x0 + (i + 0.5) pitch lies past u.
    const double at = (u - x0) / pitch - 0.5;
    const int first = at < 0 ? 0 : static_cast<int>(std::floor(at)) + 1;
    if (first >= n) return;
    weight[first] += w;
    weightedStart[first] += w * u;
  }

  // Ink of density d on [s0, s1] (either end may be unbounded) under
  // windows of half width a.
  void AddSpan(double d, double s0, double s1, double a) {
    AddRamp(d, s0 - a);
    AddRamp(-d, s0 + a);
    AddRamp(-d, s1 - a);
    AddRamp(d, s1 + a);
  }

  // The sums at each sample centre.
  std::vector<double> Sums() const {
    std::vector<double> sums(weight.size());
    double w = 0, wu = 0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
      w += weight[i], wu += weightedStart[i];
      sums[i] = constant + (x0 + (static_cast<double>(i) + 0.5) * pitch) * w - wu;
    }
    return sums;
  }
};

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
  const double end = x0 + n * pitch;
  // The aperture as a disc of sample cells, row by row: each row a window
  // of whole cells about the sample's, its half chord rounded down to
  // cells. The ink is what lies between the profile's ends; beyond them,
  // each end cell's ink continues, as the paper beyond a quiet zone does.
  const double r = aperture.diameter / 2;
  const int reach = ReachInSamples(pitch, aperture);
  RampSum sum(x0, pitch, n);
  double weight = 0;
  for (int j = -reach; j <= reach; ++j) {
    const double dy = j * pitch;
    const int half = static_cast<int>(std::floor(std::sqrt(std::max(0.0, r * r - dy * dy)) / pitch));
    const double a = (half + 0.5) * pitch;
    const std::vector<Span> merged = MergedSpans(ink[static_cast<std::size_t>(j + reach)]);
    for (const Span& s : merged) {
      const double s0 = std::max(s.x0, x0), s1 = std::min(s.x1, end);
      if (s0 < s1) sum.AddSpan(1, s0, s1, a);
    }
    // The end cells' ink beyond the ends: on the left it fills every window
    // that reaches past x0, which is the whole window less a ramp.
    if (const double left = InkedLength(merged, x0, x0 + pitch) / pitch; left > 0) {
      sum.constant += left * 2 * a;
      sum.AddRamp(-left, x0 - a);
      sum.AddRamp(left, x0 + a);
    }
    if (const double right = InkedLength(merged, end - pitch, end) / pitch; right > 0) {
      sum.AddRamp(right, end - a);
      sum.AddRamp(-right, end + a);
    }
    weight += 2 * a;
  }
  const std::vector<double> sums = sum.Sums();
  profile.reflectance.resize(n);
  for (int i = 0; i < n; ++i) {
    const double covered = std::clamp(sums[i] / weight, 0.0, 1.0);
    profile.reflectance[i] = model.paper - (model.paper - model.ink) * covered;
  }
  return profile;
}

}  // namespace lumvar::grade
