// One scan line's grade, by ISO/IEC 15416's method: from its scan
// reflectance profile across the symbol and its quiet zones, the edges at
// the global threshold, the reference decode, and each graded parameter.
#pragma once

#include <string>
#include <vector>

#include "preview/scan/grade/code39_reference_decode.h"

namespace lumvar::grade {

// Reflectances from 0 to 1 seen through the aperture, one sample each
// pitch, left to right. The first and last samples are where the quiet
// zones end: the next ink, or the paper's edge.
struct ScanProfile {
  std::vector<double> reflectance;
  double pitch = 0;     // mm
  double nominalX = 0;  // mm, the module that was printed
};

struct ProfileParameters {
  double rMax = 0, rMin = 0;
  double symbolContrast = 0;                     // SC = Rmax - Rmin
  double globalThreshold = 0;                    // GT = Rmin + SC / 2
  std::vector<double> edges;                     // mm from the first sample's left edge
  double edgeContrastMin = 0;                    // ECmin
  double modulation = 0;                         // MOD = ECmin / SC
  double elementNonUniformityMax = 0;            // ERNmax
  double defects = 0;                            // ERNmax / SC
  Code39Decode decode;                           // of the elements between the edges
  double leftQuietZone = 0, rightQuietZone = 0;  // mm
};

struct ParameterGrades {
  int symbolContrast = 0, rMin = 0, edgeContrastMin = 0, modulation = 0, defects = 0;
  int decodability = 0, decode = 0, quietZones = 0;
};

struct ProfileGrade {
  ProfileParameters parameters;
  ParameterGrades grades;
  int grade = 0;  // the lowest parameter grade
};

ProfileParameters MeasureProfile(const ScanProfile& profile);

ProfileGrade GradeProfile(const ScanProfile& profile);

}  // namespace lumvar::grade
