// The printer families that lumvar prints for, one row each: what the
// programs call it, its control sequences and its paper. A new family is a
// row here and its profile.
#pragma once

#include <string_view>

#include "base/millimetres.h"
#include "printer/printer_profile.h"

namespace lumvar {

// Which family; also the index of its row in kPrinterFamilies.
enum class PrinterFamily : unsigned char { kEpson, kHp };

// A sheet as a LaserJet knows it, in inches.
struct PaperFormat {
  std::string_view name;  // as lumvar-preview's --page names it
  double width = 0, height = 0;
  double logicalPageLeft = 0;  // PCL's logical page (portrait) begins this far from the left edge
};

inline constexpr PaperFormat kLetterPaper = {"letter", 8.5, 11, 0.25};
inline constexpr PaperFormat kA4Paper = {"a4", 210 / kMillimetresPerInch, 297 / kMillimetresPerInch, 71.0 / 300};
// The default format first: a LaserJet's, letter.
inline constexpr PaperFormat kPaperFormats[] = {kLetterPaper, kA4Paper};

// A page printer's text area as a reset leaves it, in inches from the top
// of the sheet. The cursor's line is its baseline.
struct PageGeometry {
  double topMargin = 0;
  double bottomMargin = 0;          // the default text length leaves this much below
  double defaultLineSpacing = 0;    // the text length is whole lines of this
  double firstBaselineShare = 0;    // of the line spacing, below the top margin
  const PaperFormat* defaultPaper;  // the format the printer assumes
};

inline constexpr PageGeometry kPclPage = {0.5, 0.5, 1.0 / 6, 0.75, &kLetterPaper};

struct FamilyFacts {
  PrinterFamily family;
  std::string_view name;   // lumvar-preview's --printer
  std::string_view title;  // in messages
  const PrinterProfile* profile;
  bool continuousPaper;           // forms that never end, or sheets
  const PageGeometry* page;       // sheets only
  std::string_view escapeStarts;  // a byte after ESC that only this family's streams hold
};

inline constexpr FamilyFacts kPrinterFamilies[] = {
    {PrinterFamily::kEpson, "epson", "IBM/Epson", &kIbmEpsonProfile, true, nullptr, ""},
    {PrinterFamily::kHp, "hp", "HP LaserJet", &kHpLaserJetProfile, false, &kPclPage, "()&*E"},
};

const FamilyFacts& FactsOf(PrinterFamily family);

// The family of lumvar's /HP flag.
PrinterFamily FamilyOf(bool hp);

// The row of that name; null when no family is called so.
const FamilyFacts* FamilyNamed(std::string_view name);

// The text area's length on this paper: whole lines of the default
// spacing between the margins (letter: 60 lines at 6 lpi, 10 in).
double TextLength(const PageGeometry& page, const PaperFormat& paper);

// Where the first line of a page lies at this line spacing.
double FirstBaseline(const PageGeometry& page, double lineSpacing);

}  // namespace lumvar
