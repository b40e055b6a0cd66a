// The grade on synthetic scan reflectance profiles whose every parameter is
// known by construction, each at a grade boundary and either side of it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "preview/scan/grade/aperture.h"
#include "preview/scan/grade/code39_reference_decode.h"
#include "preview/scan/grade/grade_scale.h"
#include "preview/scan/grade/image_grade.h"
#include "preview/scan/grade/print_model.h"
#include "preview/scan/grade/profile_grade.h"
#include "preview/scan/grade/symbol_grade.h"

namespace lumvar::grade {
namespace {

// Code 39's patterns for the few characters used here, bar first.
std::string PatternOf(char c) {
  switch (c) {
    case '*': return "nwnnwnwnn";
    case 'A': return "wnnnnwnnw";
    case 'B': return "nnwnnwnnw";
    case '1': return "wnnwnnnnw";
  }
  ADD_FAILURE() << "no pattern for " << c;
  return "";
}

// Element widths of "*text*": narrow x, wide ratio * x, narrow gaps; bars
// grown by `growth` (spaces lose as much); negative growth shrinks them.
std::vector<double> ElementsOf(const std::string& text, double x, double ratio, double growth = 0) {
  std::vector<double> widths;
  const std::string symbol = "*" + text + "*";
  for (std::size_t c = 0; c < symbol.size(); ++c) {
    if (c > 0) widths.push_back(x - growth);  // the gap
    const std::string pattern = PatternOf(symbol[c]);
    for (std::size_t i = 0; i < pattern.size(); ++i)
      widths.push_back((pattern[i] == 'w' ? ratio * x : x) + (i % 2 == 0 ? growth : -growth));
  }
  return widths;
}

constexpr double kLight = 0.85, kDark = 0.05;  // SC 0.80, GT 0.45

// A crisp profile, one sample a unit: quiet zones of `quiet` samples, then
// the elements (widths in whole samples).
struct Crisp {
  std::vector<double> r;
  std::vector<int> elementStart;  // the first sample of each element
};

Crisp CrispProfile(const std::vector<double>& widths, int quiet, double light = kLight, double dark = kDark) {
  Crisp p;
  p.r.assign(quiet, light);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    p.elementStart.push_back(static_cast<int>(p.r.size()));
    p.r.insert(p.r.end(), static_cast<int>(std::lround(widths[i])), i % 2 == 0 ? dark : light);
  }
  p.r.insert(p.r.end(), quiet, light);
  return p;
}

constexpr int kX = 20;  // samples
constexpr double kRatio = 2.5;

ProfileGrade GradeOfCrisp(const std::vector<double>& r, double nominalX = kX) {
  return GradeProfile({r, 1.0, nominalX});
}

TEST(ProfileGrade, APerfectProfileGradesAOnEverything) {
  const ProfileGrade g = GradeOfCrisp(CrispProfile(ElementsOf("AB1", kX, kRatio), 10 * kX).r);
  const ProfileParameters& p = g.parameters;
  EXPECT_TRUE(p.decode.decodes);
  EXPECT_EQ(p.decode.text, "AB1");
  EXPECT_NEAR(p.symbolContrast, 0.80, 1e-12);
  EXPECT_NEAR(p.globalThreshold, 0.45, 1e-12);
  EXPECT_NEAR(p.edgeContrastMin, 0.80, 1e-12);
  EXPECT_NEAR(p.defects, 0, 1e-12);
  EXPECT_NEAR(p.decode.decodability, 1, 1e-12);
  EXPECT_NEAR(p.decode.narrowWidth, kX, 1e-9);
  EXPECT_NEAR(p.decode.wideWidth, kRatio * kX, 1e-9);
  EXPECT_NEAR(p.leftQuietZone, 10 * kX, 1e-9);
  EXPECT_NEAR(p.rightQuietZone, 10 * kX, 1e-9);
  EXPECT_EQ(g.grade, kGradeA);
}

// Seen through an aperture of X / 2 the narrow elements still reach their
// full reflectance, and the edges stay where they were: nothing is lost
// but the corners, which are slopes and no defects. Through one of 2 X, a
// narrow bar between spaces covers (2/pi)(u sqrt(1 - u^2) + asin u) of the
// disc, u = 1/2: 60.9 %; a narrow space between bars as much. Where the
// two meet, EC is (2 x 0.609 - 1) SC.
TEST(ProfileGrade, ThroughTheAperture) {
  const std::vector<double> crisp = CrispProfile(ElementsOf("AB", kX, kRatio), 10 * kX).r;
  const ProfileGrade small = GradeOfCrisp(BlurWithAperture(crisp, 1.0, kX / 2.0));
  EXPECT_NEAR(small.parameters.edgeContrastMin, 0.80, 1e-9);
  EXPECT_NEAR(small.parameters.defects, 0, 1e-12);
  EXPECT_NEAR(small.parameters.decode.decodability, 1, 1e-9);
  EXPECT_EQ(small.grade, kGradeA);

  const ProfileGrade large = GradeOfCrisp(BlurWithAperture(crisp, 1.0, 2.0 * kX));
  const double u = 0.5, covered = 2 / std::numbers::pi * (u * std::sqrt(1 - u * u) + std::asin(u));
  EXPECT_NEAR(large.parameters.edgeContrastMin, (2 * covered - 1) * 0.80, 0.01);
  EXPECT_NEAR(large.parameters.defects, 0, 1e-12);
  EXPECT_EQ(large.grades.modulation, kGradeF);
}

TEST(ProfileGrade, ReadsASymbolScannedRightToLeft) {
  std::vector<double> r = CrispProfile(ElementsOf("AB", kX, kRatio), 10 * kX).r;
  std::reverse(r.begin(), r.end());
  const ProfileGrade g = GradeOfCrisp(r);
  EXPECT_TRUE(g.parameters.decode.decodes);
  EXPECT_EQ(g.parameters.decode.text, "AB");
}

// Symbol contrast: Rmin fixed at 2 %, Rmax at Rmin + SC.
TEST(ProfileGrade, SymbolContrastAtEachBoundary) {
  struct Case {
    double sc;
    int grade;
  };
  const Case cases[] = {{0.71, 4}, {0.70, 4}, {0.69, 3}, {0.56, 3}, {0.55, 3}, {0.54, 2},
                        {0.41, 2}, {0.40, 2}, {0.39, 1}, {0.21, 1}, {0.20, 1}, {0.19, 0}};
  for (const Case& c : cases) {
    const double rMin = 0.02;
    const ProfileGrade g = GradeOfCrisp(CrispProfile(ElementsOf("A", kX, kRatio), 10 * kX, rMin + c.sc, rMin).r);
    EXPECT_NEAR(g.parameters.symbolContrast, c.sc, 1e-12);
    EXPECT_EQ(g.grades.symbolContrast, c.grade) << "SC " << c.sc;
  }
}

// Rmin at most half Rmax: bars at 0.40 and 0.41 under spaces of 0.80.
TEST(ProfileGrade, RminPassesUpToHalfRmax) {
  struct Case {
    double rMin;
    int grade;
  };
  for (const Case& c : {Case{0.39, kGradeA}, Case{0.40, kGradeA}, Case{0.41, kGradeF}}) {
    const ProfileGrade g = GradeOfCrisp(CrispProfile(ElementsOf("A", kX, kRatio), 10 * kX, 0.80, c.rMin).r);
    EXPECT_EQ(g.grades.rMin, c.grade) << "Rmin " << c.rMin;
    if (c.grade == kGradeF) {
      EXPECT_EQ(g.grade, kGradeF);
    }
  }
}

// A spot of known depth in the left quiet zone or in a wide space, or a
// void of known height in a wide bar: ERN is its depth, defects its depth
// over SC 0.80.
TEST(ProfileGrade, DefectsOfASpotAtEachBoundary) {
  struct Case {
    double defects;
    int grade;
  };
  const Case cases[] = {{0.14, 4}, {0.15, 4}, {0.16, 3}, {0.19, 3}, {0.20, 3}, {0.21, 2},
                        {0.24, 2}, {0.25, 2}, {0.26, 1}, {0.29, 1}, {0.30, 1}, {0.31, 0}};
  enum Where { kQuietZone, kWideSpace, kWideBar };
  for (const Where where : {kQuietZone, kWideSpace, kWideBar}) {
    for (const Case& c : cases) {
      Crisp p = CrispProfile(ElementsOf("A", kX, kRatio), 10 * kX);
      // The start character's wide space is element 1, its first wide bar
      // element 4; the spot is 4 samples wide in the middle of one.
      const int at = where == kQuietZone ? 5 * kX : p.elementStart[where == kWideSpace ? 1 : 4] + kX;
      const double depth = c.defects * 0.80;
      for (int k = 0; k < 4; ++k) p.r[at + k] = where == kWideBar ? kDark + depth : kLight - depth;
      const ProfileGrade g = GradeOfCrisp(p.r);
      EXPECT_NEAR(g.parameters.elementNonUniformityMax, depth, 1e-12);
      EXPECT_EQ(g.grades.defects, c.grade) << "defects " << c.defects << " in place " << where;
      EXPECT_TRUE(g.parameters.decode.decodes);
    }
  }
}

// An edge of known contrast: one narrow space raised to GT + c/2 between
// its two bars lowered to GT - c/2 (a grey patch, the rest at full
// contrast); ECmin is c and MOD c / 0.80.
TEST(ProfileGrade, EdgeContrastAndModulationAtEachBoundary) {
  struct Case {
    double modulation;
    int grade;
  };
  const Case cases[] = {{0.71, 4}, {0.70, 4}, {0.69, 3}, {0.61, 3}, {0.60, 3}, {0.59, 2},
                        {0.51, 2}, {0.50, 2}, {0.49, 1}, {0.41, 1}, {0.40, 1}, {0.39, 0}};
  for (const Case& c : cases) {
    const double contrast = c.modulation * 0.80;
    Crisp p = CrispProfile(ElementsOf("A", kX, kRatio), 10 * kX);
    // Elements 2, 3, 4 of the start character: narrow bar, space, wide bar.
    auto fill = [&](int element, double value) {
      const int end = p.elementStart[element + 1];
      for (int i = p.elementStart[element]; i < end; ++i) p.r[i] = value;
    };
    fill(2, 0.45 - contrast / 2);
    fill(3, 0.45 + contrast / 2);
    fill(4, 0.45 - contrast / 2);
    const ProfileGrade g = GradeOfCrisp(p.r);
    EXPECT_NEAR(g.parameters.edgeContrastMin, contrast, 1e-12);
    EXPECT_EQ(g.grades.modulation, c.grade) << "MOD " << c.modulation;
  }
  struct EcCase {
    double ecMin;
    int grade;
  };
  for (const EcCase& c : {EcCase{0.16, kGradeA}, EcCase{0.15, kGradeA}, EcCase{0.14, kGradeF}}) {
    Crisp p = CrispProfile(ElementsOf("A", kX, kRatio), 10 * kX);
    for (int i = p.elementStart[3]; i < p.elementStart[4]; ++i) p.r[i] = 0.45 + c.ecMin / 2;
    for (int e : {2, 4})
      for (int i = p.elementStart[e]; i < p.elementStart[e + 1]; ++i) p.r[i] = 0.45 - c.ecMin / 2;
    const ProfileGrade g = GradeOfCrisp(p.r);
    EXPECT_EQ(g.grades.edgeContrastMin, c.grade) << "ECmin " << c.ecMin;
    EXPECT_EQ(g.grade, kGradeF) << "MOD below 0.40 at any such ECmin";
  }
}

TEST(ProfileGrade, QuietZonesOfTenModules) {
  struct Case {
    int left, right, grade;
  };
  const Case cases[] = {{10 * kX + 1, 10 * kX, kGradeA},
                        {10 * kX, 10 * kX, kGradeA},
                        {10 * kX - 1, 10 * kX, kGradeF},
                        {10 * kX, 10 * kX - 1, kGradeF},
                        {7 * kX, 7 * kX, kGradeF}};
  for (const Case& c : cases) {
    std::vector<double> r = CrispProfile(ElementsOf("AB", kX, kRatio), 0).r;
    r.insert(r.begin(), c.left, kLight);
    r.insert(r.end(), c.right, kLight);
    const ProfileGrade g = GradeOfCrisp(r);
    EXPECT_TRUE(g.parameters.decode.decodes);
    EXPECT_NEAR(g.parameters.leftQuietZone, c.left, 1e-9);
    EXPECT_EQ(g.grades.quietZones, c.grade) << c.left << " and " << c.right << " samples";
    EXPECT_EQ(g.grade, c.grade);
  }
}

// A narrow bar of 'A' widened to e samples (X 22, wide 55): the
// character's threshold is the mean of (5 X + e) / 6 and 55, which e
// meets at 40. Below, it decodes with a small margin; at 40 it decodes
// with none; above, the character has four wide elements and no pattern.
TEST(ProfileGrade, AWidenedNarrowBarStopsTheDecode) {
  struct Case {
    int width;
    bool decodes;
    double decodability;
  };
  const double x = 22;
  const Case cases[] = {{38, true, (20 - 11 * 38 / x) / (10 - 38 / x)},
                        {39, true, (20 - 11 * 39 / x) / (10 - 39 / x)},
                        {40, true, 0},
                        {41, false, 0},
                        {55, false, 0}};
  for (const Case& c : cases) {
    std::vector<double> widths = ElementsOf("A", x, kRatio);
    widths[12] = c.width;  // 'A' is elements 10 to 18; its first narrow bar is the third
    const ProfileGrade g = GradeOfCrisp(CrispProfile(widths, 10 * 22).r, x);
    EXPECT_EQ(g.parameters.decode.decodes, c.decodes) << c.width << " samples";
    EXPECT_EQ(g.grades.decode, c.decodes ? kGradeA : kGradeF);
    EXPECT_EQ(g.grades.decodability, kGradeF);
    EXPECT_EQ(g.grade, kGradeF);
    if (c.decodes) {
      EXPECT_NEAR(g.parameters.decode.decodability, c.decodability, 1e-9) << c.width << " samples";
    }
  }
}

TEST(ProfileGrade, ProfilesThatDoNotDecode) {
  std::vector<double> missingBar = ElementsOf("AB", kX, kRatio);
  missingBar.erase(missingBar.begin() + 11, missingBar.begin() + 13);  // a bar and its space merged into a space
  missingBar[10] += 2 * kX;
  const std::vector<double> noStop = [] {
    std::vector<double> w = ElementsOf("AB", kX, kRatio);
    w.resize(w.size() - 10);  // "*AB" with no stop character
    return w;
  }();
  const std::vector<double> cases[] = {missingBar, noStop};
  for (const std::vector<double>& widths : cases) {
    const ProfileGrade g = GradeOfCrisp(CrispProfile(widths, 10 * kX).r);
    EXPECT_FALSE(g.parameters.decode.decodes);
    EXPECT_EQ(g.grades.decode, kGradeF);
    EXPECT_EQ(g.grade, kGradeF);
  }
  // Dark at the start: no quiet zone, no symbol.
  EXPECT_FALSE(GradeOfCrisp(CrispProfile(ElementsOf("A", kX, kRatio), 0).r).parameters.decode.decodes);
}

// Bars grown (or shrunk) by g, spaces losing (or gaining) as much, X 1 and
// N 2.5, so a = (N - 1) X / 2 = 0.75. In a character of two wide bars and
// one wide space, Z stays X and W moves by g / 3; the most deviant element
// is the wide space when bars grow, a narrow space when they shrink:
// grown  V = (a - 7g/6) / (a + g/6), so g = 6a (1 - V) / (7 + V);
// shrunk V = (a - 7g/6) / (a - g/6), so g = 6a (1 - V) / (7 - V).
TEST(Code39Decode, DecodabilityOfGrownAndShrunkBarsAtEachBoundary) {
  const double a = 0.75;
  struct Boundary {
    double v;
    int grade;  // at the boundary and just inside it
  };
  for (const Boundary& b : {Boundary{0.62, 4}, Boundary{0.50, 3}, Boundary{0.37, 2}, Boundary{0.25, 1}}) {
    for (const bool grown : {true, false}) {
      const double gb = grown ? 6 * a * (1 - b.v) / (7 + b.v) : 6 * a * (1 - b.v) / (7 - b.v);
      for (const double g : {gb - 0.002, gb, gb + 0.002}) {
        const Code39Decode d = DecodeCode39(ElementsOf("AB1", 1, 2.5, grown ? g : -g));
        ASSERT_TRUE(d.decodes);
        const double expected = grown ? (a - 7 * g / 6) / (a + g / 6) : (a - 7 * g / 6) / (a - g / 6);
        EXPECT_NEAR(d.decodability, expected, 1e-12);
        const int grade = g > gb ? b.grade - 1 : b.grade;
        EXPECT_EQ(GradeOf(d.decodability, kDecodabilityLimits), grade)
            << (grown ? "grown " : "shrunk ") << g << " against the boundary " << b.v;
      }
    }
  }
}

// The two readings of the formula on bars grown by 0.35 X (7 of 20
// samples): pooled, bars and spaces against one threshold, the wide space
// of 43 samples leaves 6.83 of a perfect 16.17, 0.42 (C); apart, bars
// against bars and spaces against spaces, each set is as even as printed,
// 1.00 (A). The grade takes the pooled reading.
TEST(Code39Decode, GrownBarsPooledAgainstOneThresholdGradeTwoBelowBarsApart) {
  const ProfileGrade g = GradeOfCrisp(CrispProfile(ElementsOf("AB1", kX, kRatio, 7), 10 * kX).r);
  const Code39Decode& d = g.parameters.decode;
  ASSERT_TRUE(d.decodes);
  EXPECT_NEAR(d.decodability, (15 - 7 * 7 / 6.0) / (15 + 7 / 6.0), 1e-9);
  EXPECT_NEAR(d.decodabilityApart, 1, 1e-9);
  EXPECT_EQ(GradeOf(d.decodability, kDecodabilityLimits), 2);
  EXPECT_EQ(GradeOf(d.decodabilityApart, kDecodabilityLimits), 4);
  EXPECT_EQ(g.grades.decodability, 2);
  EXPECT_EQ(g.grade, 2);
}

ProfileGrade ScanOf(int grade, double sc, double decodability, int decodabilityGrade) {
  ProfileGrade s;
  s.grade = grade;
  s.parameters.symbolContrast = sc;
  s.parameters.edgeContrastMin = sc;
  s.parameters.modulation = 1;
  s.parameters.decode.decodes = true;
  s.parameters.decode.decodability = decodability;
  s.grades = {kGradeA, kGradeA, kGradeA, kGradeA, kGradeA, decodabilityGrade, kGradeA, kGradeA};
  return s;
}

// The mean of ten scan grades, at each letter's boundary and either side.
TEST(SymbolGrade, LetterOfTheMeanAtEachBoundary) {
  struct Case {
    std::vector<int> grades;
    double mean;
    char letter;
  };
  const Case cases[] = {
      {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 4.0, 'A'}, {{4, 4, 4, 4, 4, 3, 3, 3, 3, 3}, 3.5, 'A'},
      {{4, 4, 4, 4, 3, 3, 3, 3, 3, 3}, 3.4, 'B'}, {{3, 3, 3, 3, 3, 2, 2, 2, 2, 2}, 2.5, 'B'},
      {{3, 3, 3, 3, 2, 2, 2, 2, 2, 2}, 2.4, 'C'}, {{2, 2, 2, 2, 2, 1, 1, 1, 1, 1}, 1.5, 'C'},
      {{2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, 1.4, 'D'}, {{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, 0.5, 'D'},
      {{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 0.4, 'F'},
  };
  for (const Case& c : cases) {
    std::vector<ProfileGrade> scans;
    for (const int grade : c.grades) scans.push_back(ScanOf(grade, 0.8, 0.9, kGradeA));
    const SymbolGrade s = GradeSymbol(scans);
    EXPECT_NEAR(s.grade, c.mean, 1e-12);
    EXPECT_EQ(s.letter, c.letter) << "mean " << c.mean;
  }
}

// Each value is its mean, each letter that of the worst scan: nine scans
// with decodability 0.70 (A) and one with 0.30 (D) say 0.66 (D).
TEST(SymbolGrade, ValuesAreMeansAndLettersTheWorstScans) {
  std::vector<ProfileGrade> scans(9, ScanOf(4, 0.80, 0.70, kGradeA));
  scans.push_back(ScanOf(1, 0.70, 0.30, 1));
  const SymbolGrade s = GradeSymbol(scans);
  EXPECT_NEAR(s.grade, 3.7, 1e-12);
  EXPECT_NEAR(s.decodability, 0.66, 1e-12);
  EXPECT_NEAR(s.symbolContrast, 0.79, 1e-12);
  EXPECT_EQ(DescribeGrade(s, ApertureForX(0.42)), "grade 3.7/10/660 (A)");
  EXPECT_EQ(DescribeParameters(s),
            "SC 79.0 % (A), ECmin 79.0 % (A), MOD 1.00 (A), defects 0.00 (A), decodability 0.66 (D), decode (A), "
            "quiet zones (A)");
}

TEST(SymbolGrade, ScanLinesSpreadEvenlyOverTheInspectionBand) {
  EXPECT_NEAR(ScanLineHeight(0), 0.14, 1e-12);
  EXPECT_NEAR(ScanLineHeight(kScanLines - 1), 0.86, 1e-12);
  for (int k = 1; k < kScanLines; ++k) EXPECT_NEAR(ScanLineHeight(k) - ScanLineHeight(k - 1), 0.08, 1e-12);
}

TEST(Aperture, TheStandardsSizeForEachX) {
  struct Case {
    double x;
    int number;
    double diameter;
  };
  const Case cases[] = {{0.100, 3, 0.075},  {0.180, 3, 0.075},  {0.181, 5, 0.125},
                        {0.330, 5, 0.125},  {0.331, 10, 0.250}, {0.42, 10, 0.250},
                        {0.635, 10, 0.250}, {0.636, 20, 0.500}, {0.74, 20, 0.500}};
  for (const Case& c : cases) {
    EXPECT_EQ(ApertureForX(c.x).number, c.number) << "X " << c.x;
    EXPECT_DOUBLE_EQ(ApertureForX(c.x).diameter, c.diameter);
  }
  EXPECT_EQ(ApertureOfMils(6).number, 6);
  EXPECT_NEAR(ApertureOfMils(6).diameter, 0.1524, 1e-12);
}

// A bar as wide as the aperture's radius, centred in it, covers
// (2/pi)(u sqrt(1 - u^2) + asin u) of the disc, u = 1/2: 60.9 %. A step
// is seen half way at its edge, and a wide bar at its full depth.
TEST(Aperture, BlurOfACircleOverBarsOfKnownWidth) {
  const double pitch = 0.001, diameter = 0.250;  // 250 samples across the aperture
  std::vector<double> r(2001, 1.0);
  for (int i = 1000 - 62; i <= 1000 + 62; ++i) r[i] = 0;  // 125 samples: the radius
  const std::vector<double> seen = BlurWithAperture(r, pitch, diameter);
  const double u = 0.5;
  const double covered = 2 / std::numbers::pi * (u * std::sqrt(1 - u * u) + std::asin(u));
  EXPECT_NEAR(seen[1000], 1 - covered, 1e-3);

  std::vector<double> step(1000, 1.0);
  std::fill(step.begin() + 500, step.end(), 0.0);
  const std::vector<double> edge = BlurWithAperture(step, pitch, diameter);
  EXPECT_NEAR((edge[499] + edge[500]) / 2, 0.5, 1e-9);
  EXPECT_NEAR(edge[900], 0, 1e-12);
  EXPECT_NEAR(edge[100], 1, 1e-12);
}

// The bars of "*A*" at X 0.5 mm, 10 mm tall, as the page has them.
std::vector<BarRect> BarsOf(double x) {
  std::vector<BarRect> bars;
  double at = 0;
  const std::vector<double> widths = ElementsOf("A", x, 2);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i % 2 == 0) bars.push_back({at, 0, at + widths[i], 10});
    at += widths[i];
  }
  return bars;
}

// The first bar (narrow) as the model prints it, seen through an aperture
// of 0.1 mil: toner widens it by its gain at each edge; a 9-pin head's
// dots of diameter d, centred in columns of X / 6, by d less a column on
// the line through a row of pins, and by the dot's chord between two rows,
// half a pin pitch off. Dots of 0.40 mm on an X of 0.5 mm grow the bars
// so much through the pins' rows that the symbol does not decode there.
TEST(PrintModel, SpreadsBarsByKnownWidths) {
  const double x = 0.5;
  PrintModel toner = LaserModel();
  toner.tonerGain = 0.03;
  PrintModel dots = NinePinModel();
  dots.dotDiameter = 0.40;
  const double column = x / 6, r = 0.20, pin = dots.pinPitch;
  struct Case {
    const PrintModel* model;
    double y, width;
    bool decodes;
  };
  const Case cases[] = {
      {&toner, 5.0, x + 0.06, true},
      {&dots, 10 * pin + pin / 2, x - column + 0.40, false},
      {&dots, 10 * pin, x - column + 2 * std::sqrt(r * r - pin * pin / 4), true},
  };
  for (const Case& c : cases) {
    const ScanProfile profile = PredictProfile(BarsOf(x), c.y, -10 * x, 40 * x, x, *c.model, ApertureOfMils(0.1));
    const ProfileGrade g = GradeProfile(profile);
    ASSERT_GE(g.parameters.edges.size(), 2u);
    // Within what the aperture's own width moves an edge where the chord
    // changes fast with height.
    EXPECT_NEAR(g.parameters.edges[1] - g.parameters.edges[0], c.width, 2.5e-3) << "at " << c.y << " mm";
    EXPECT_NEAR(g.parameters.rMax, c.model->paper, 1e-9);
    EXPECT_NEAR(g.parameters.rMin, c.model->ink, 1e-9);
    EXPECT_EQ(g.parameters.decode.decodes, c.decodes) << "at " << c.y << " mm";
  }
}

// The aperture moves ink along the line but makes none: over a profile
// whose ends are paper, the inked fraction of the samples adds up to the
// ink's width, whatever the disc and the sampling, with overlapping bars
// counted once and a bar that toner's negative gain turns inside out not
// at all. A bar that begins at the profile's first sample continues past
// it, as the paper does past a quiet zone, so that sample is ink.
TEST(PrintModel, TheApertureKeepsTheInksWidth) {
  const double x = 0.5;
  struct Case {
    std::string what;
    std::vector<BarRect> bars;
    double gain, inked;  // mm
  };
  std::vector<BarRect> symbol = BarsOf(x);
  double symbolInk = 0;
  for (const BarRect& bar : symbol) symbolInk += bar.x1 - bar.x0 + 2 * 0.03;
  const Case cases[] = {
      {"a symbol", symbol, 0.03, symbolInk},
      {"overlapping bars", {{0, 0, 1, 10}, {0.5, 0, 2, 10}, {1.9, 0, 2.2, 10}}, 0, 2.2},
      {"bars thinned away", {{0, 0, 0.5, 10}, {1.5, 0, 2.5, 10}, {3, 0, 3.5, 10}}, -0.3, 0.4},
      {"bars that touch", {{0, 0, 1, 10}, {1, 0, 1.5, 10}}, 0.1, 1.7},
      {"a bar thinned away beside one that is not", {{0, 0, 1, 10}, {1, 0, 1.5, 10}}, -0.26, 0.48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintModel toner = LaserModel();
    toner.tonerGain = c.gain;
    for (const double mils : {5.0, 10.0, 20.0, 40.0}) {
      const ScanProfile profile = PredictProfile(c.bars, 5, -10 * x, 40 * x, x, toner, ApertureOfMils(mils));
      double inked = 0;
      for (const double r : profile.reflectance) inked += (toner.paper - r) / (toner.paper - toner.ink) * profile.pitch;
      EXPECT_NEAR(inked, c.inked, 1e-9) << mils << " mils";
      EXPECT_NEAR(profile.reflectance.front(), toner.paper, 1e-12);
      EXPECT_NEAR(profile.reflectance.back(), toner.paper, 1e-12);
    }
  }
  const ScanProfile atTheEnd = PredictProfile({{0, 0, 2, 10}}, 5, 0, 10, x, AsDrawnModel(), ApertureOfMils(20));
  EXPECT_NEAR(atTheEnd.reflectance.front(), 0, 1e-12);
  EXPECT_NEAR(atTheEnd.reflectance.back(), 1, 1e-12);
}

// "*AB*" drawn as grey levels: paper at `paper`, ink at `ink`, X of 6
// pixels, 20 X of paper on either side, 60 rows; turned a quarter when
// `columns`.
GreyImage SymbolImage(unsigned char paper, unsigned char ink, bool columns) {
  std::vector<unsigned char> row(20 * 6, paper);
  const std::vector<double> widths = ElementsOf("AB", 6, 2.5);
  for (std::size_t i = 0; i < widths.size(); ++i)
    row.insert(row.end(), static_cast<std::size_t>(widths[i]), i % 2 == 0 ? ink : paper);
  row.insert(row.end(), 20 * 6, paper);
  const int length = static_cast<int>(row.size()), lines = 60;
  GreyImage image{columns ? lines : length, columns ? length : lines, {}};
  image.grey.resize(static_cast<std::size_t>(length) * lines);
  for (int line = 0; line < lines; ++line)
    for (int i = 0; i < length; ++i)
      image.grey[columns ? static_cast<std::size_t>(i) * lines + line : static_cast<std::size_t>(line) * length + i] =
          row[i];
  return image;
}

// The image's own white is 100 %: paper at 200 and ink at 40 give SC 80 %.
// X comes from the decode: 6 pixels, 0.254 mm at 600 dpi, which takes
// aperture 05; without a resolution the aperture is 0.8 X.
TEST(ImageGrade, CalibratedToItsOwnWhiteAlongRowsOrColumns) {
  for (const bool columns : {false, true}) {
    SCOPED_TRACE(columns ? "columns" : "rows");
    const GreyImage image = SymbolImage(200, 40, columns);
    const std::vector<GradedSymbol> at600 = GradeImage(image, {600.0, std::nullopt});
    ASSERT_EQ(at600.size(), 1u);
    EXPECT_EQ(at600[0].text, "AB");
    EXPECT_NEAR(at600[0].grade.symbolContrast, 0.80, 1e-9);
    EXPECT_NEAR(at600[0].x, 6 * 25.4 / 600, 1e-9);
    EXPECT_EQ(at600[0].aperture.number, 5);
    EXPECT_EQ(at600[0].grade.letter, 'A');
    const std::vector<GradedSymbol> unknown = GradeImage(image, {});
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].aperture.number, 0);
    EXPECT_NEAR(unknown[0].x, 6, 1e-9);
    EXPECT_EQ(unknown[0].grade.letter, 'A');
    // Ink at 110 of a white of 200 is 55 %, above half of Rmax: F.
    const std::vector<GradedSymbol> grey = GradeImage(SymbolImage(200, 110, columns), {600.0, std::nullopt});
    ASSERT_EQ(grey.size(), 1u);
    EXPECT_EQ(grey[0].grade.grades.rMin, kGradeF);
    EXPECT_EQ(grey[0].grade.letter, 'F');
  }
}

}  // namespace
}  // namespace lumvar::grade
