/*
 * Turns the grades of single scan lines into one symbol grade and puts it in words. ScanLineHeight
 * places the lines, GradeSymbol folds their ProfileGrades into a SymbolGrade, and the two Describe
 * functions only format that result. No state is kept between calls.
 */
#include "preview/scan/grade/symbol_grade.h"

#include <algorithm>
#include <cstdio>

#include "preview/scan/grade/grade_scale.h"

namespace lumvar::grade {
namespace {

// The format must take a double and then a char, in that order; text past 63 characters is cut
// off.
std::string Format(const char* format, double value, char letter) {
  char text[64];
  (void)std::snprintf(text, sizeof text, format, value, letter);
  return text;
}

}  // namespace

double ScanLineHeight(int line) {
  const double margin = (1 - kInspectionBand) / 2;
  return margin + kInspectionBand * (line + 0.5) / kScanLines;
}

SymbolGrade GradeSymbol(const std::vector<ProfileGrade>& scans) {
  SymbolGrade s;
  // Without scans the defaults stand, grade 0 and letter F, and the division by n below is never
  // reached.
  if (scans.empty()) return s;
  ParameterGrades& worst = s.grades;
  // Starts from a real scan, because the default grades of 0 would win every minimum.
  worst = scans.front().grades;
  for (const ProfileGrade& scan : scans) {
    const ProfileParameters& p = scan.parameters;
    // Scan grades are averaged, so nine of 3 and one of 0 give 2.7, although a parameter grade
    // below may be 0.
    s.grade += scan.grade;
    s.symbolContrast += p.symbolContrast;
    s.rMin += p.rMin;
    s.edgeContrastMin += p.edgeContrastMin;
    s.modulation += p.modulation;
    s.defects += p.defects;
    // A scan that does not decode adds 0 but still counts in n, which lowers the mean.
    s.decodability += p.decode.decodes ? p.decode.decodability : 0;
    const ParameterGrades& g = scan.grades;
    worst.symbolContrast = std::min(worst.symbolContrast, g.symbolContrast);
    worst.rMin = std::min(worst.rMin, g.rMin);
    worst.edgeContrastMin = std::min(worst.edgeContrastMin, g.edgeContrastMin);
    worst.modulation = std::min(worst.modulation, g.modulation);
    worst.defects = std::min(worst.defects, g.defects);
    worst.decodability = std::min(worst.decodability, g.decodability);
    worst.decode = std::min(worst.decode, g.decode);
    worst.quietZones = std::min(worst.quietZones, g.quietZones);
  }
  const auto n = static_cast<double>(scans.size());
  s.grade /= n;
  s.symbolContrast /= n, s.rMin /= n, s.edgeContrastMin /= n, s.modulation /= n, s.defects /= n, s.decodability /= n;
  s.letter = SymbolLetterOf(s.grade);
  return s;
}

std::string DescribeGrade(const SymbolGrade& grade, const Aperture& aperture) {
  char number[8] = "0.8X";  // no aperture number: 0.8 X, for an image of unknown resolution
  if (aperture.number != 0) (void)std::snprintf(number, sizeof number, "%02d", aperture.number);
  char text[64];
  (void)std::snprintf(text, sizeof text, "grade %.1f/%s/%d (%c)", grade.grade, number, kWavelength, grade.letter);
  return text;
}

// The Rmin shown is the mean, so one failing scan can put an F beside a low figure.
std::string DescribeParameters(const SymbolGrade& s) {
  const ParameterGrades& g = s.grades;
  return Format("SC %.1f %% (%c), ", 100 * s.symbolContrast, LetterOf(g.symbolContrast)) +
         Format("ECmin %.1f %% (%c), ", 100 * s.edgeContrastMin, LetterOf(g.edgeContrastMin)) +
         Format("MOD %.2f (%c), ", s.modulation, LetterOf(g.modulation)) +
         Format("defects %.2f (%c), ", s.defects, LetterOf(g.defects)) +
         Format("decodability %.2f (%c), ", s.decodability, LetterOf(g.decodability)) + "decode (" +
         LetterOf(g.decode) + "), quiet zones (" + LetterOf(g.quietZones) + ")" +
         (g.rMin == kGradeF ? Format(", Rmin %.1f %% (%c)", 100 * s.rMin, 'F') : std::string());
}

}  // namespace lumvar::grade
