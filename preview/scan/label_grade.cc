/*
 * Predicts the print quality grade of one label from where its bars lie on the page. The page is
 * measured in inches and the grading works in millimetres, so PredictLabelGrade converts first,
 * then grades a profile for each scan line across the tallest row of bars and combines them into
 * one grade. DescribeLabelGrade turns that result into two lines of text.
 */
#include "preview/scan/label_grade.h"

#include <algorithm>

#include "base/millimetres.h"
#include "preview/scan/grade/grade_scale.h"

namespace lumvar::preview {
grade::PrintModel DefaultPrintModel(PrinterFamily family) {
  return family == PrinterFamily::kHp ? grade::LaserModel() : grade::NinePinModel();
}

std::optional<LabelGrade> PredictLabelGrade(const std::vector<const Box*>& bars, const SymbolMeasure& symbol,
                                            const grade::PrintModel& model) {
  if (symbol.blocks.empty() || bars.empty() || symbol.narrow <= 0) return std::nullopt;
  const BarBlock tallest =
      *std::max_element(symbol.blocks.begin(), symbol.blocks.end(),
                        [](const auto& a, const auto& b) { return a.bottom - a.top < b.bottom - b.top; });
  const double mm = kMillimetresPerInch;
  std::vector<grade::BarRect> rects;
  rects.reserve(bars.size());
  for (const Box* bar : bars) rects.push_back({bar->x0 * mm, bar->y0 * mm, bar->x1 * mm, bar->y1 * mm});
  const double module = symbol.narrow * mm;
  const double reach = grade::kProfileQuietModules * module;
  // The profile takes in the measured quiet zone only as far as reach; a narrower zone ends the
  // profile at its own edge.
  const double x0 = symbol.left * mm - std::min(symbol.leftQuietZone * mm, reach);
  const double x1 = symbol.right * mm + std::min(symbol.rightQuietZone * mm, reach);
  const grade::Aperture aperture = grade::ApertureForX(module);
  std::vector<grade::ProfileGrade> scans;
  // Lines that meet the same ink (all of them, in bars taller than the
  // inspection band) grade alike: each is worked out once.
  std::vector<std::vector<grade::InkSpan>> lastInk;
  for (int line = 0; line < grade::kScanLines; ++line) {
    // The line's height is a fraction of the row, from its top: 0.5 in a row from 1.0 to 1.5
    // inches gives 1.25 inches, or 31.75 mm.
    const double y = (tallest.top + grade::ScanLineHeight(line) * (tallest.bottom - tallest.top)) * mm;
    std::vector<std::vector<grade::InkSpan>> ink = grade::InkUnderAperture(rects, y, module, model, aperture);
    // The first line has no grade to copy, and its ink could be as empty as lastInk, so scans is
    // checked first.
    if (!scans.empty() && ink == lastInk) {
      scans.push_back(scans.back());
      continue;
    }
    scans.push_back(grade::GradeProfile(grade::ProfileOfInk(ink, x0, x1, module, model, aperture)));
    lastInk = std::move(ink);
  }
  return LabelGrade{grade::GradeSymbol(scans), aperture, model.name};
}

std::vector<std::string> DescribeLabelGrade(const LabelGrade& grade) {
  return {grade::DescribeGrade(grade.symbol, grade.aperture) + ", predicted for " + grade.model,
          grade::DescribeParameters(grade.symbol)};
}

}  // namespace lumvar::preview
