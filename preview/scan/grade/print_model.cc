#include "preview/scan/grade/print_model.h"

#include <algorithm>
#include <cmath>

#include "base/millimetres.h"

namespace lumvar::grade {
namespace {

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

// A bar as the head prints it: the middle of its first dot column and of
// its first pin's row, and how many of each. The page's cells are whole
// columns and rows, to within rounding.
struct DottedBar {
  double firstColumn = 0, firstRow = 0, top = 0, bottom = 0;
  int columns = 0, rows = 0;
};

std::vector<DottedBar> DottedBars(const std::vector<BarRect>& bars, double column, const PrintModel& model) {
  std::vector<DottedBar> dotted;
  dotted.reserve(bars.size());
  for (const BarRect& bar : bars)
    dotted.push_back({bar.x0 + 0.5 * column, bar.y0 + 0.5 * model.pinPitch, bar.y0, bar.y1,
                      static_cast<int>(std::lround((bar.x1 - bar.x0) / column)),
                      static_cast<int>(std::lround((bar.y1 - bar.y0) / model.pinPitch))});
  return dotted;
}

// What is inked along the line at height y: spans, overlapping or not.
void InkedSpans(const std::vector<BarRect>& bars, const std::vector<DottedBar>& dotted, double y, double column,
                const PrintModel& model, std::vector<Span>& spans) {
  spans.clear();
  if (model.process == PrintProcess::kToner) {
    const double g = model.tonerGain;
    for (const BarRect& bar : bars)
      if (y >= bar.y0 - g && y < bar.y1 + g) spans.push_back({bar.x0 - g, bar.x1 + g});
    return;
  }
  // A dot at the middle of each column cell and each pin's row. The dots
  // of one column meet the line in chords about one middle: the widest,
  // the nearest pin's row's, is what the column inks, and columns whose
  // chords touch ink one span.
  const double r = model.dotDiameter / 2;
  // The bars of a row of bars share their pins' rows: each chord is worked
  // out once for them.
  const DottedBar* chordOf = nullptr;
  double half = 0;
  for (const DottedBar& bar : dotted) {
    if (bar.rows <= 0 || bar.columns <= 0) continue;
    if (!chordOf || bar.top != chordOf->top || bar.rows != chordOf->rows) {
      chordOf = &bar;
      // The row whose cell holds the line, else the end row nearer to it.
      const double within = std::floor((y - bar.top) / model.pinPitch);
      const int nearest = static_cast<int>(std::clamp(within, 0.0, bar.rows - 1.0));
      const double dy = y - (bar.firstRow + nearest * model.pinPitch);
      half = std::abs(dy) < r ? std::sqrt(r * r - dy * dy) : 0;
    }
    if (half <= 0) continue;
    if (2 * half >= column) {
      spans.push_back({bar.firstColumn - half, bar.firstColumn + (bar.columns - 1) * column + half});
      continue;
    }
    for (int k = 0; k < bar.columns; ++k)
      spans.push_back({bar.firstColumn + k * column - half, bar.firstColumn + k * column + half});
  }
}

// The spans sorted and merged, so that overlapping dots are not counted
// twice; a span that toner's negative gain has turned inside out inks
// nothing and goes.
const std::vector<Span>& MergeSpans(const std::vector<Span>& spans, std::vector<Span>& merged) {
  // The bars come left to right, apart: mostly, there is nothing to do.
  const bool apart = std::all_of(spans.begin(), spans.end(), [](const Span& s) { return s.x0 <= s.x1; }) &&
                     std::adjacent_find(spans.begin(), spans.end(),
                                        [](const Span& a, const Span& b) { return a.x1 >= b.x0; }) == spans.end();
  if (apart) return spans;
  merged = spans;
  const auto leftFirst = [](const Span& a, const Span& b) { return a.x0 < b.x0; };
  std::sort(merged.begin(), merged.end(), leftFirst);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (merged[i].x0 > merged[i].x1) continue;
    if (kept > 0 && merged[i].x0 <= merged[kept - 1].x1)
      merged[kept - 1].x1 = std::max(merged[kept - 1].x1, merged[i].x1);
    else
      merged[kept++] = merged[i];
  }
  merged.resize(kept);
  return merged;
}

// The inked length of a profile's end cells, [a, a + pitch] at the left
// and [b - pitch, b] at the right, in merged spans: those at the ends of
// the list.
double InkedLength(const Span& s, double a, double b) { return std::max(0.0, std::min(b, s.x1) - std::max(a, s.x0)); }
double LeftCellInk(const std::vector<Span>& merged, double a, double pitch) {
  double length = 0;
  for (auto s = merged.begin(); s != merged.end() && s->x0 < a + pitch; ++s) length += InkedLength(*s, a, a + pitch);
  return length;
}
double RightCellInk(const std::vector<Span>& merged, double b, double pitch) {
  double length = 0;
  for (auto s = merged.rbegin(); s != merged.rend() && s->x1 > b - pitch; ++s) length += InkedLength(*s, b - pitch, b);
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
  // The ramps that start at a sample: their weights, and their weights
  // times their starts.
  struct Starting {
    double weight = 0, weightedStart = 0;
  };
  double x0 = 0, pitch = 0, perPitch = 0;
  std::vector<Starting> starting;
  double constant = 0;  // ink that every sample's window holds

  RampSum(double start, double step, int n) : x0(start), pitch(step), perPitch(1 / step), starting(n) {}

  // A ramp of weight w that is 0 up to u and grows as w (c - u) after it.
  void AddRamp(double w, double u) {
    // The first sample whose centre c = x0 + (i + 0.5) pitch lies past u.
    const double at = (u - x0) * perPitch - 0.5;
    const int first = at < 0 ? 0 : static_cast<int>(at) + 1;
    if (first >= static_cast<int>(starting.size())) return;
    starting[first].weight += w;
    starting[first].weightedStart += w * u;
  }

  // Ink on [s0, s1] under windows of half width a.
  void AddSpan(double s0, double s1, double a) {
    AddRamp(1, s0 - a);
    AddRamp(-1, s0 + a);
    AddRamp(-1, s1 - a);
    AddRamp(1, s1 + a);
  }

  // The sum at each sample centre, in turn.
  template <typename Take>
  void ForEachSum(Take take) const {
    double w = 0, wu = 0;
    for (std::size_t i = 0; i < starting.size(); ++i) {
      w += starting[i].weight, wu += starting[i].weightedStart;
      take(i, constant + (x0 + (static_cast<double>(i) + 0.5) * pitch) * w - wu);
    }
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
  const double column = model.process == PrintProcess::kDots ? module / model.dotColumnsPerModule : 0;
  const std::vector<DottedBar> dotted =
      model.process == PrintProcess::kDots ? DottedBars(bars, column, model) : std::vector<DottedBar>{};
  std::vector<std::vector<InkSpan>> ink(static_cast<std::size_t>(2 * reach) + 1);
  std::size_t row = 0;  // of the disc, from its top
  for (int j = -reach; j <= reach; ++j) InkedSpans(bars, dotted, y + j * pitch, column, model, ink[row++]);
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
  std::vector<Span> spare;
  std::size_t row = 0;  // of the disc, from its top
  for (int j = -reach; j <= reach; ++j) {
    const double dy = j * pitch;
    const int half = static_cast<int>(std::floor(std::sqrt(std::max(0.0, r * r - dy * dy)) / pitch));
    const double a = (half + 0.5) * pitch;
    const std::vector<Span>& merged = MergeSpans(ink[row++], spare);
    for (const Span& s : merged) {
      const double s0 = std::max(s.x0, x0), s1 = std::min(s.x1, end);
      if (s0 < s1) sum.AddSpan(s0, s1, a);
    }
    // The end cells' ink beyond the ends: on the left it fills every window
    // that reaches past x0, which is the whole window less a ramp.
    if (const double left = LeftCellInk(merged, x0, pitch) / pitch; left > 0) {
      sum.constant += left * 2 * a;
      sum.AddRamp(-left, x0 - a);
      sum.AddRamp(left, x0 + a);
    }
    if (const double right = RightCellInk(merged, end, pitch) / pitch; right > 0) {
      sum.AddRamp(right, end - a);
      sum.AddRamp(-right, end + a);
    }
    weight += 2 * a;
  }
  profile.reflectance.resize(n);
  const double perWeight = 1 / weight;
  sum.ForEachSum([&](std::size_t i, double inked) {
    const double covered = std::clamp(inked * perWeight, 0.0, 1.0);
    profile.reflectance[i] = model.paper - (model.paper - model.ink) * covered;
  });
  return profile;
}

}  // namespace lumvar::grade
