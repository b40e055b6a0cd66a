#include "preview/scan/grade/profile_grade.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "preview/scan/grade/grade_scale.h"

namespace lumvar::grade {
namespace {

// A run of samples between two edges: [first, last], and whether it is a
// bar (below the threshold).
struct Element {
  int first = 0, last = 0;
  bool bar = false;
};

// The element's reflectance, the lowest sample in a bar and the highest in
// a space, and where it first occurs.
struct ElementLevel {
  double reflectance = 0;
  int at = 0;
};

ElementLevel LevelOf(const std::vector<double>& r, const Element& e) {
  ElementLevel level{r[e.first], e.first};
  for (int i = e.first + 1; i <= e.last; ++i)
    if (e.bar ? r[i] < level.reflectance : r[i] > level.reflectance) level = {r[i], i};
  return level;
}

// The highest peak less the lowest valley inside one element. In a space
// the highest peak is its reflectance, and a valley is a sample with a
// higher one on either side of it within the space (a spot); in a bar the
// lowest valley is its reflectance, and a peak has a lower sample on
// either side (a void). The slopes at an element's edges are neither.
// Before the element's reflectance first occurs, a sample has it on its
// far side, so it is a valley (or peak) when a sample before it is higher
// (or lower); after, when one after it is.
double ElementNonUniformity(const std::vector<double>& r, const Element& e, const ElementLevel& level) {
  if (e.last - e.first + 1 < 3) return 0;
  auto beyond = [&](double v, double far) { return e.bar ? v > far : v < far; };
  double deviation = 0;
  double far = r[e.first];
  for (int i = e.first + 1; i < level.at; ++i) {
    if (beyond(r[i], far))
      deviation = std::max(deviation, std::abs(r[i] - level.reflectance));
    else
      far = r[i];
  }
  far = r[e.last];
  for (int i = e.last - 1; i > level.at; --i) {
    if (beyond(r[i], far))
      deviation = std::max(deviation, std::abs(r[i] - level.reflectance));
    else
      far = r[i];
  }
  return deviation;
}

}  // namespace

ProfileParameters MeasureProfile(const ScanProfile& profile) {
  ProfileParameters p;
  const std::vector<double>& r = profile.reflectance;
  if (r.size() < 2 || profile.pitch <= 0) return p;
  // By value, without the positions: a loop without branches.
  p.rMax = p.rMin = r.front();
  for (const double v : r) p.rMax = std::max(p.rMax, v), p.rMin = std::min(p.rMin, v);
  p.symbolContrast = p.rMax - p.rMin;
  p.globalThreshold = p.rMin + p.symbolContrast / 2;
  if (p.symbolContrast <= 0) return p;

  // Edges where the profile crosses GT, placed between sample centres by
  // linear interpolation; the elements are the runs between them.
  std::vector<Element> elements;
  const double gt = p.globalThreshold;
  int first = 0;
  for (int i = 1; i < static_cast<int>(r.size()); ++i) {
    const bool wasBar = r[i - 1] < gt, isBar = r[i] < gt;
    if (wasBar == isBar) continue;
    const double t = (r[i - 1] - gt) / (r[i - 1] - r[i]);
    p.edges.push_back((i - 0.5 + t) * profile.pitch);
    elements.push_back({first, i - 1, wasBar});
    first = i;
  }
  elements.push_back({first, static_cast<int>(r.size()) - 1, r.back() < gt});

  double ecMin = std::numeric_limits<double>::infinity();
  ElementLevel before;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    const ElementLevel level = LevelOf(r, elements[k]);
    p.elementNonUniformityMax = std::max(p.elementNonUniformityMax, ElementNonUniformity(r, elements[k], level));
    if (k > 0) ecMin = std::min(ecMin, std::abs(before.reflectance - level.reflectance));
    before = level;
  }
  p.edgeContrastMin = elements.size() > 1 ? ecMin : 0;
  p.modulation = p.edgeContrastMin / p.symbolContrast;
  p.defects = p.elementNonUniformityMax / p.symbolContrast;

  // Light at both ends: quiet zone, bars and spaces, quiet zone.
  if (elements.front().bar || elements.back().bar || p.edges.size() < 2) return p;
  std::vector<double> widths;
  for (std::size_t k = 1; k < p.edges.size(); ++k) widths.push_back(p.edges[k] - p.edges[k - 1]);
  p.decode = DecodeCode39(widths);
  p.leftQuietZone = p.edges.front();
  p.rightQuietZone = static_cast<double>(r.size()) * profile.pitch - p.edges.back();
  return p;
}

ProfileGrade GradeProfile(const ScanProfile& profile) {
  ProfileGrade result;
  result.parameters = MeasureProfile(profile);
  const ProfileParameters& p = result.parameters;
  ParameterGrades& g = result.grades;
  g.symbolContrast = GradeOf(p.symbolContrast, kSymbolContrastLimits);
  g.rMin = p.rMin <= kRminOverRmaxLimit * p.rMax + kLimitTolerance ? kGradeA : kGradeF;
  g.edgeContrastMin = p.edgeContrastMin >= kEcMinLimit - kLimitTolerance ? kGradeA : kGradeF;
  g.modulation = GradeOf(p.modulation, kModulationLimits);
  g.defects = GradeOf(p.defects, kDefectsLimits);
  g.decode = p.decode.decodes ? kGradeA : kGradeF;
  g.decodability = p.decode.decodes ? GradeOf(p.decode.decodability, kDecodabilityLimits) : kGradeF;
  const double leastQuietZone = kQuietZoneModules * profile.nominalX;
  g.quietZones = p.decode.decodes && p.leftQuietZone >= leastQuietZone - kLimitTolerance &&
                         p.rightQuietZone >= leastQuietZone - kLimitTolerance
                     ? kGradeA
                     : kGradeF;
  result.grade = std::min(
      {g.symbolContrast, g.rMin, g.edgeContrastMin, g.modulation, g.defects, g.decodability, g.decode, g.quietZones});
  return result;
}

}  // namespace lumvar::grade
