// The symbol grade from its scan grades, and the lines that tell it.
#pragma once

#include <string>
#include <vector>

#include "preview/scan/grade/aperture.h"
#include "preview/scan/grade/profile_grade.h"

namespace lumvar::grade {

// ISO/IEC 15416: ten scan lines, equally spaced over the middle 80 % of
// the bar height (the inspection band), measured at 660 nm.
inline constexpr int kScanLines = 10;
inline constexpr double kInspectionBand = 0.8;
inline constexpr int kWavelength = 660;  // nm

// Each parameter's value is its mean over the scans, its grade that of
// its worst scan.
struct SymbolGrade {
  double grade = 0;  // the mean of the scan grades
  char letter = 'F';
  double symbolContrast = 0, edgeContrastMin = 0, modulation = 0, defects = 0, decodability = 0;
  double rMin = 0;
  ParameterGrades grades;
};

// The height of scan line k of kScanLines across the inspection band, as
// a fraction of the bar height from its top.
double ScanLineHeight(int line);

SymbolGrade GradeSymbol(const std::vector<ProfileGrade>& scans);

// "grade 2.8/10/660 (B)"; "grade 2.8/0.8X/660 (B)" for an aperture of 0.8 X,
// which has no number
std::string DescribeGrade(const SymbolGrade& grade, const Aperture& aperture);

// "SC 80.0 % (A), ECmin 52.0 % (A), MOD 0.65 (B), defects 0.05 (A),
// decodability 0.58 (B), decode (A), quiet zones (A)"; and ", Rmin 45.0 %
// (F)" after it when a scan's Rmin is above half its Rmax, which fails the
// symbol without a parameter of the line to show it.
std::string DescribeParameters(const SymbolGrade& grade);

}  // namespace lumvar::grade
