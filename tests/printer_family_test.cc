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

// Both programs use every part of a row: lumvar its profile, the preview
// its model. Each model prints a plain character as itself, on a page
// whose first line lies above its bottom, in a cell that has a size.
TEST(PrinterFamilyTest, EveryRowIsWholeForBothPrograms) {
  for (const FamilyFacts& facts : kPrinterFamilies) {
    SCOPED_TRACE(facts.name);
    EXPECT_FALSE(facts.title.empty());
    ASSERT_NE(facts.profile, nullptr);
    for (const std::string_view sequence :
         {facts.profile->reset, facts.profile->condensed, facts.profile->eightLpi, facts.profile->sixLpi})
      EXPECT_FALSE(sequence.empty());
    EXPECT_EQ(facts.continuousPaper, facts.page == nullptr) << "a page printer has a page; forms have none";
    ASSERT_NE(facts.model, nullptr);
    const FamilyModel& model = *facts.model;
    ASSERT_TRUE(model.pageOn && model.cellAt && model.step);
    for (const PaperFormat* sheet : {static_cast<const PaperFormat*>(nullptr), &kLetterPaper, &kA4Paper}) {
      const PageBounds page = model.pageOn(sheet);
      EXPECT_LT(FirstLine(page, model.reset.lineSpacing), page.bottom);
    }
    const CellShape cell = model.cellAt(model.reset);
    EXPECT_GT(cell.height, 0);
    EXPECT_GT(cell.em, 0);
    std::size_t next = 0;
    PrinterActs acts;
    EXPECT_FALSE(model.step("A", next, acts).has_value());
    EXPECT_EQ(next, 1u);
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].kind, PrinterAct::kByte);
    EXPECT_EQ(acts[0].byte, 'A');
  }
}

}  // namespace
}  // namespace lumvar
