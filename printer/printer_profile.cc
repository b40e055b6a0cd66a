#include "printer/printer_profile.h"

#include "printer/printer_family.h"

namespace lumvar {

static_assert(kIbmEpsonProfile.reset.size() == 1 && kHpLaserJetProfile.reset.size() == 11);
static_assert(kIbmEpsonProfile.condensed.size() == 2 && kHpLaserJetProfile.condensed.size() == 6);
static_assert(kIbmEpsonProfile.eightLpi.size() == 2 && kHpLaserJetProfile.eightLpi.size() == 5);
static_assert(kIbmEpsonProfile.sixLpi.size() == 2 && kHpLaserJetProfile.sixLpi.size() == 5);

const PrinterProfile& SelectPrinterProfile(bool hp) { return *FactsOf(FamilyOf(hp)).profile; }

}  // namespace lumvar
