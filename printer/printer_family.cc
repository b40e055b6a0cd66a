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

}  // namespace

const FamilyFacts& FactsOf(PrinterFamily family) { return kPrinterFamilies[static_cast<std::size_t>(family)]; }

PrinterFamily FamilyOf(bool hp) { return hp ? PrinterFamily::kHp : PrinterFamily::kEpson; }

const FamilyFacts* FamilyNamed(std::string_view name) {
  for (const FamilyFacts& facts : kPrinterFamilies)
    if (facts.name == name) return &facts;
  return nullptr;
}

}  // namespace lumvar
