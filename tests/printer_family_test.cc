#include "printer/printer_family.h"

#include <gtest/gtest.h>

namespace lumvar {
namespace {

TEST(PrinterFamilyTest, TheHpFlagAndTheNamesChooseARow) {
  EXPECT_EQ(&SelectPrinterProfile(false), &kIbmEpsonProfile);
  EXPECT_EQ(&SelectPrinterProfile(true), &kHpLaserJetProfile);
  EXPECT_EQ(FactsOf(FamilyOf(true)).title, "HP LaserJet");
  EXPECT_EQ(FactsOf(FamilyOf(false)).title, "IBM/Epson");
  const std::pair<std::string_view, const FamilyFacts*> names[] = {
      {"epson", &FactsOf(PrinterFamily::kEpson)},
      {"hp", &FactsOf(PrinterFamily::kHp)},
      {"HP", nullptr},
      {"auto", nullptr},
      {"", nullptr},
  };
  for (const auto& [name, facts] : names) EXPECT_EQ(FamilyNamed(name), facts) << name;
}

// A LaserJet's default text length is the page less an inch, in whole lines
// at 6 lpi; its first line's baseline lies 3/4 of the spacing below the top
// margin of 1/2 in.
TEST(PrinterFamilyTest, LaserJetPageGeometry) {
  const PageGeometry& page = *FactsOf(PrinterFamily::kHp).page;
  EXPECT_EQ(page.defaultPaper, &kLetterPaper);
  const struct {
    const PaperFormat* paper;
    double lines;
  } lengths[] = {{&kLetterPaper, 60}, {&kA4Paper, 64}};
  for (const auto& [paper, lines] : lengths) EXPECT_NEAR(TextLength(page, *paper), lines / 6, 1e-12) << paper->name;
  EXPECT_NEAR(FirstBaseline(page, 1.0 / 6), 0.5 + 0.125, 1e-12);
  EXPECT_NEAR(FirstBaseline(page, 1.0 / 8), 0.5 + 0.09375, 1e-12);
}

}  // namespace
}  // namespace lumvar
