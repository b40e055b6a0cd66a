// The printer families that lumvar prints for, one row each: what the
// programs call it, its control sequences, its paper and its model for the
// preview's emulator. A new family is one file in printer/ (its profile, its
// page and its FamilyModel: the cells it prints and the commands it knows,
// built into lumvar_printer) and a value of PrinterFamily with its row here;
// both programs then know it, and lumvar-preview's --printer names it. Only
// lumvar's command line, whose /HP flag chooses between the two families
// (FamilyOf), needs a way to name a third.
#pragma once

#include <string_view>

#include "printer/epson.h"
#include "printer/family_model.h"
#include "printer/laserjet.h"
#include "printer/paper_motion.h"
#include "printer/printer_profile.h"

namespace lumvar {

// Which family; also the index of its row in kPrinterFamilies.
enum class PrinterFamily : unsigned char { kEpson, kHp };

struct FamilyFacts {
  PrinterFamily family;
  std::string_view name;   // lumvar-preview's --printer
  std::string_view title;  // in messages
  const PrinterProfile* profile;
  bool continuousPaper;           // forms that never end, or sheets
  const PageGeometry* page;       // sheets only
  std::string_view escapeStarts;  // a byte after ESC that only this family's streams hold
  const FamilyModel* model;       // how the preview's emulator prints its streams
};

inline constexpr FamilyFacts kPrinterFamilies[] = {
    {PrinterFamily::kEpson, "epson", "IBM/Epson", &kIbmEpsonProfile, true, nullptr, "", &kEpsonModel},
    {PrinterFamily::kHp, "hp", "HP LaserJet", &kHpLaserJetProfile, false, &kPclPage, "()&*E", &kPclModel},
};

const FamilyFacts& FactsOf(PrinterFamily family);

// The family of lumvar's /HP flag.
PrinterFamily FamilyOf(bool hp);

// The row of that name; null when no family is called so.
const FamilyFacts* FamilyNamed(std::string_view name);

}  // namespace lumvar
