// The grading scale of ISO/IEC 15416: each parameter's measured value
// against the four limits of its table, and the grades 4 to 0 as letters.
#pragma once

#include <array>

namespace lumvar::grade {

// Numeric grades: A 4, B 3, C 2, D 1, F 0.
inline constexpr int kGradeA = 4, kGradeF = 0;

// The limits for A, B, C and D, best first.
struct GradeLimits {
  std::array<double, 4> limits;
  bool higherIsBetter = true;
};

// ISO/IEC 15416, grading of the scan reflectance profile: symbol contrast,
// modulation, defects and decodability.
inline constexpr GradeLimits kSymbolContrastLimits{{0.70, 0.55, 0.40, 0.20}, true};
inline constexpr GradeLimits kModulationLimits{{0.70, 0.60, 0.50, 0.40}, true};
inline constexpr GradeLimits kDefectsLimits{{0.15, 0.20, 0.25, 0.30}, false};
inline constexpr GradeLimits kDecodabilityLimits{{0.62, 0.50, 0.37, 0.25}, true};

// ISO/IEC 15416, the pass/fail limits: Rmin at most half Rmax, ECmin at
// least 15 %.
inline constexpr double kRminOverRmaxLimit = 0.5;
inline constexpr double kEcMinLimit = 0.15;

// ISO/IEC 16388: quiet zones of at least 10 X on either side.
inline constexpr double kQuietZoneModules = 10;

// How much of the white beside the symbol a profile takes: the 10 X that
// the grade asks for and more, so that a quiet zone is measured whole when
// it is short and cut where it is long enough.
inline constexpr double kProfileQuietModules = 15;

// ISO/IEC 15416, the symbol grade's letters from the mean of the scan
// grades: A from 3.5, B from 2.5, C from 1.5, D from 0.5.
inline constexpr std::array<double, 4> kSymbolLetterLimits{3.5, 2.5, 1.5, 0.5};

// A measurement that meets a limit up to the rounding of its arithmetic
// meets it: a value computed as 0.75 - 0.05 is 0.70.
inline constexpr double kLimitTolerance = 1e-9;

// Whether a symbol grade is at least the least one asked for.
constexpr bool MeetsMinGrade(double grade, double least) { return grade >= least - kLimitTolerance; }

constexpr int GradeOf(double value, const GradeLimits& scale) {
  for (int i = 0; i < 4; ++i) {
    const double limit = scale.limits[i];
    const bool meets = scale.higherIsBetter ? value >= limit - kLimitTolerance : value <= limit + kLimitTolerance;
    if (meets) return kGradeA - i;
  }
  return kGradeF;
}

constexpr char LetterOf(int grade) {
  constexpr std::array<char, 5> letters{'F', 'D', 'C', 'B', 'A'};
  return letters[grade < 0 ? 0 : (grade > 4 ? 4 : grade)];
}

constexpr char SymbolLetterOf(double meanGrade) {
  for (int i = 0; i < 4; ++i)
    if (meanGrade >= kSymbolLetterLimits[i] - kLimitTolerance) return LetterOf(kGradeA - i);
  return 'F';
}

}  // namespace lumvar::grade
