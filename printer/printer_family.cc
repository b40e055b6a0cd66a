#include "printer/printer_family.h"

#include <iterator>

namespace lumvar {
namespace {

constexpr bool RowsInFamilyOrder() {
  for (std::size_t i = 0; i < std::size(kPrinterFamilies); ++i)
    if (static_cast<std::size_t>(kPrinterFamilies[i].family) != i) return false;
  return true;
}
static_assert(RowsInFamilyOrder(), "a family's row is found by its number");

// Both programs use every part of a row: lumvar its profile, the preview
// its model; a page printer needs its page, continuous forms have none.
constexpr bool RowsComplete() {
  for (const FamilyFacts& facts : kPrinterFamilies) {
    if (facts.name.empty() || facts.title.empty() || !facts.profile || !facts.model) return false;
    if (facts.continuousPaper == (facts.page != nullptr)) return false;
    const FamilyModel& model = *facts.model;
    if (!model.pageOn || !model.cellAt || !model.step || !(model.reset.pitch > 0 && model.reset.lineSpacing > 0))
      return false;
  }
  return true;
}
static_assert(RowsComplete(), "every family has its profile, its paper and its model");

}  // namespace

const FamilyFacts& FactsOf(PrinterFamily family) { return kPrinterFamilies[static_cast<std::size_t>(family)]; }

PrinterFamily FamilyOf(bool hp) { return hp ? PrinterFamily::kHp : PrinterFamily::kEpson; }

const FamilyFacts* FamilyNamed(std::string_view name) {
  for (const FamilyFacts& facts : kPrinterFamilies)
    if (facts.name == name) return &facts;
  return nullptr;
}

}  // namespace lumvar
