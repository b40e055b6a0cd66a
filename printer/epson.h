// The IBM/Epson family: ESC/P dot-matrix printers on continuous forms. What
// lumvar sends them, and how the preview's emulator prints what they get.
#pragma once

#include "printer/family_model.h"
#include "printer/paper_motion.h"
#include "printer/printer_profile.h"

namespace lumvar {

// Epson condensed print, 120/7 cpi, as today, rows 1/8 in apart, which the
// 9-pin head's 1/8 in tall glyphs fill without a gap. Column 0 lies 0.25 in
// from the paper's edge, short of the 10 X of 0.292 in: one blank more.
inline constexpr TallProfile kIbmEpsonTall = {"\x1B\x0F",
                                              "\x1B"
                                              "0",
                                              7.0 / 240,
                                              kEightLpiSpacing,
                                              kEightLpiSpacing,
                                              1};

// Epson ESC/P. DC2 only cancels condensed print; it selects no character table.
inline constexpr PrinterProfile kIbmEpsonProfile = {"\x12", "\x1B\x0F",
                                                    "\x1B"
                                                    "0",
                                                    "\x1B"
                                                    "2",
                                                    &kIbmEpsonTall};

// Continuous forms as a scan measures them: letter's width, and longer
// than any stream.
inline constexpr PaperFormat kEpsonForms = {"endless", kLetterPaper.width, 1e6, kLetterPaper.logicalPageLeft};

// The emulator's parts of the family: its page, its cells and its commands
// (ESC @, ESC SI, SI, DC2, ESC 0 and ESC 2; any other command stops it).
PageBounds EpsonPage(const PaperFormat* sheet);
CellShape EpsonCell(const PrinterState& state);
std::optional<std::string> StepEpson(std::string_view stream, std::size_t& next, PrinterActs& acts);

inline constexpr double kEpsonNormalPitch = 10;

// A reset leaves 10 cpi and 6 lpi.
inline constexpr FamilyModel kEpsonModel = {
    {kEpsonNormalPitch, kSixLpiSpacing},
    EpsonPage,
    EpsonCell,
    0,  // a line is the top of its cells
    StepEpson,
    "an IBM/Epson printer set to its graphics character table (code page 437), with a 9-pin head"};

}  // namespace lumvar
