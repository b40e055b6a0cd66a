// The HP LaserJet family: PCL page printers on sheets. What lumvar sends
// them, their page, and how the preview's emulator prints what they get.
#pragma once

#include <string_view>

#include "printer/family_model.h"
#include "printer/paper_motion.h"
#include "printer/printer_profile.h"

namespace lumvar {

// PCL at 25 cpi: the glyph is 0.040 in, 6 dots at 300 dpi and 12 at 600, so
// X is 0.020 in. The block glyph is one em (4.8 points) tall; rows at 98 %
// of it overlap a little and print as one block. The logical page begins
// at least 0.237 in from the edge (A4), more than 10 X.
inline constexpr TallProfile kHpLaserJetTall = {"\x1B(s25H", "\x1B&l3.136C", 1.0 / 50, 120.0 / 25 / 72, 3.136 / 48, 0};

// A LaserJet's reset: it ends the page only when the page holds print, and
// leaves the text area, the line spacing and the pitch that a list plans
// for, whatever the job held before.
inline constexpr std::string_view kPclReset =
    "\x1B"
    "E";

// HP PCL. The reset selects symbol set PC-8 (code page 437) and 10 cpi.
inline constexpr PrinterProfile kHpLaserJetProfile = {.reset = "\x1B(10U\x1B(s10H",
                                                      .condensed = "\x1B(s30H",
                                                      .eightLpi = "\x1B&l8D",
                                                      .sixLpi = "\x1B&l6D",
                                                      .tall = &kHpLaserJetTall,
                                                      .sheetReset = kPclReset};

inline constexpr PageGeometry kPclPage = {0.5, 0.5, kSixLpiSpacing, 0.75, &kLetterPaper};

// The emulator's parts of the family: its page, its cells and its commands
// (PCL escapes; what the model does not know it skips with a warning).
PageBounds PclPage(const PaperFormat* sheet);
CellShape PclCell(const PrinterState& state);
std::optional<std::string> StepPcl(std::string_view stream, std::size_t& next, PrinterActs& acts);

// A fixed-pitch scalable font is scaled by its pitch: its em is 120/pitch
// points. A block glyph fills the em, 3/4 of it above the baseline.
inline constexpr double kPclEmAboveBaseline = 0.75;
// A scalable font's sizes are 0.25 to 999.75 points, so a pitch of 120/size.
inline constexpr double kPclLeastPitch = 120 / 999.75, kPclMostPitch = 120 / 0.25;

// A line is its baseline; the reset's 10 cpi and 6 lpi; the profile selects
// PC-8 itself, so the model assumes nothing.
inline constexpr FamilyModel kPclModel = {
    {10, kSixLpiSpacing}, PclPage, PclCell, kPclEmAboveBaseline * 120 / kPclLeastPitch / kPointsPerInch, StepPcl, ""};

}  // namespace lumvar
