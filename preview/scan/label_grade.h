// The grade predicted for a label that lumvar printed: its bars as the
// page has them, printed by the model and scanned by ten lines across
// the inspection band of its tallest row of bars.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "preview/layout/page_layout.h"
#include "preview/scan/grade/print_model.h"
#include "preview/scan/grade/symbol_grade.h"
#include "preview/scan/symbol_quality.h"

namespace lumvar::preview {

struct LabelGrade {
  grade::SymbolGrade symbol;
  grade::Aperture aperture;
  std::string model;  // the print model's name
};

// The model for the family's printer, before the options change it.
grade::PrintModel DefaultPrintModel(PrinterFamily family);

// Nothing when the symbol has no row of bars.
std::optional<LabelGrade> PredictLabelGrade(const std::vector<const Box*>& bars, const SymbolMeasure& symbol,
                                            const grade::PrintModel& model);

// "grade 2.8/10/660 (B), predicted for a LaserJet on office paper", then
// the parameters' line.
std::vector<std::string> DescribeLabelGrade(const LabelGrade& grade);

}  // namespace lumvar::preview
