// The print model: what a printer's bars look like to a verifier, so that
// the grade of an emulated label is a prediction. The page's bars are the
// ideal cells; the model spreads them as the process does (toner's gain at
// each edge, a 9-pin head's round dots), gives paper and ink their
// reflectances at 660 nm, and looks at the result through the aperture.
#pragma once

#include <string>
#include <vector>

#include "preview/scan/grade/aperture.h"
#include "preview/scan/grade/profile_grade.h"

namespace lumvar::grade {

enum class PrintProcess { kToner, kDots };

struct PrintModel {
  std::string name;  // "a LaserJet on office paper"
  PrintProcess process = PrintProcess::kToner;
  double paper = 0;             // reflectance of the paper
  double ink = 0;               // of the ink, toner or ribbon
  double tonerGain = 0;         // mm that toner adds at each edge
  double dotDiameter = 0;       // mm, of a pin's dot
  double pinPitch = 0;          // mm between the pins' rows
  int dotColumnsPerModule = 0;  // the head's horizontal density
};

// The defaults; every figure and its source is in lumvar-preview(1).
PrintModel LaserModel();
PrintModel NinePinModel();
// The bars exactly as the page has them: paper 100 %, ink 0 %, no spread.
PrintModel AsDrawnModel();

// A bar as the page has it, in mm.
struct BarRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A stretch of ink along a line, in mm.
struct InkSpan {
  double x0 = 0, x1 = 0;
  bool operator==(const InkSpan&) const = default;
};

// The ink that the aperture's disc meets on the scan line at height y,
// row by row of its samples: two lines that meet the same ink have the
// same profile.
std::vector<std::vector<InkSpan>> InkUnderAperture(const std::vector<BarRect>& bars, double y, double module,
                                                   const PrintModel& model, const Aperture& aperture);

// The scan line at height y (mm) across the bars, from x0 to x1 (mm):
// the quiet zones end there. The module is X (mm), the nominal one.
ScanProfile PredictProfile(const std::vector<BarRect>& bars, double y, double x0, double x1, double module,
                           const PrintModel& model, const Aperture& aperture);
// The same from the ink that InkUnderAperture found.
ScanProfile ProfileOfInk(const std::vector<std::vector<InkSpan>>& ink, double x0, double x1, double module,
                         const PrintModel& model, const Aperture& aperture);

}  // namespace lumvar::grade
