#include "printer/sheet_breaks.h"

#include <algorithm>
#include <vector>

#include "base/line_end.h"
#include "printer/label_shape.h"
#include "printer/paper_motion.h"

namespace lumvar {
namespace {

// The profile's sequences in bytes: none of them puts ink on the paper.
// A sequence cut by a line end is no sequence to the printer: its remains
// print as text.
std::vector<bool> SequenceBytes(const PrinterProfile& profile, std::string_view bytes) {
  std::vector<bool> inSequence(bytes.size(), false);
  for (const std::string_view sequence : LabelSequences(profile)) {
    if (sequence.empty()) continue;
    for (std::size_t at = bytes.find(sequence); at != std::string_view::npos; at = bytes.find(sequence, at + 1))
      for (std::size_t i = at; i < at + sequence.size(); ++i) inSequence[i] = true;
  }
  return inSequence;
}

constexpr char kFormFeedBytes[] = {kFormFeed};

bool IsInk(char c) { return static_cast<unsigned char>(c) > ' '; }

}  // namespace

SheetArea ShortestSheet(const PageGeometry& page) {
  SheetArea sheet{&page, TextLength(page, kPaperFormats[0])};
  for (const PaperFormat& paper : kPaperFormats) sheet.textLength = std::min(sheet.textLength, TextLength(page, paper));
  return sheet;
}

SheetPosition TopOfSheet(const SheetArea& sheet, double lineSpacing) {
  return {FirstBaseline(*sheet.page, lineSpacing), lineSpacing};
}

SheetPosition StartOfJob(const SheetArea& sheet) { return TopOfSheet(sheet, sheet.page->defaultLineSpacing); }

SheetTravel FollowOnSheet(const SheetArea& sheet, const PrinterProfile& profile, SheetPosition from,
                          std::string_view bytes) {
  const std::vector<bool> inSequence = SequenceBytes(profile, bytes);
  const PageBounds bounds = {0 /* no column is followed */, sheet.page->topMargin, sheet.page->firstBaselineShare,
                             sheet.page->topMargin + sheet.textLength};
  SheetTravel travel;
  travel.end = from;
  SheetPosition& at = travel.end;
  bool inkSeen = false, sheetEndedAfterInk = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (bytes.substr(i, profile.eightLpi.size()) == profile.eightLpi) at.lineSpacing = kEightLpiSpacing;
    if (bytes.substr(i, profile.sixLpi.size()) == profile.sixLpi) at.lineSpacing = kSixLpiSpacing;
    if (profile.tall && bytes.substr(i, profile.tall->rowSpacing.size()) == profile.tall->rowSpacing)
      at.lineSpacing = profile.tall->rowAdvance;
    if (MovePaper(bounds, c, at.lineSpacing, at.baseline)) {
      at.holdsPrint = false;
      sheetEndedAfterInk = inkSeen;
      ++travel.sheetsEnded;
      if (!inkSeen) ++travel.sheetsEndedBeforeInk;
    }
    if (!inSequence[i] && IsInk(c)) {
      inkSeen = true;
      at.holdsPrint = true;
      if (sheetEndedAfterInk) travel.staysOnOneSheet = false;
    }
  }
  return travel;
}

SheetPlan StartSheetPlan(const PageGeometry& page) {
  SheetPlan plan;
  for (std::size_t i = 0; i < plan.sheets.size(); ++i) {
    plan.sheets[i] = {&page, TextLength(page, kPaperFormats[i])};
    plan.at[i] = StartOfJob(plan.sheets[i]);
  }
  return plan;
}

std::string_view PlaceLabel(SheetPlan& plan, const PrinterProfile& profile, std::string_view label) {
  if (!plan.begun) {
    plan.begun = true;
    for (std::size_t i = 0; i < plan.sheets.size(); ++i)
      plan.at[i] = FollowOnSheet(plan.sheets[i], profile, StartOfJob(plan.sheets[i]), label).end;
    return profile.sheetReset;
  }
  bool newSheet = false, everySheetHoldsPrint = true, someSheetHoldsPrint = false;
  for (std::size_t i = 0; i < plan.sheets.size(); ++i) {
    const SheetPosition& at = plan.at[i];
    const SheetTravel travel = FollowOnSheet(plan.sheets[i], profile, at, label);
    // Where the printer would end the sheet by itself before the label's
    // last ink, every format starts its new sheet before the label instead,
    // so that they all keep their sheets in step.
    if (at.holdsPrint && (!travel.staysOnOneSheet || travel.sheetsEndedBeforeInk > 0)) newSheet = true;
    everySheetHoldsPrint = everySheetHoldsPrint && at.holdsPrint;
    someSheetHoldsPrint = someSheetHoldsPrint || at.holdsPrint;
  }
  // A sheet that ended by itself after the last label's ink: the others end theirs too.
  if (someSheetHoldsPrint && !everySheetHoldsPrint) newSheet = true;
  if (!newSheet) {
    for (std::size_t i = 0; i < plan.sheets.size(); ++i)
      plan.at[i] = FollowOnSheet(plan.sheets[i], profile, plan.at[i], label).end;
    return {};
  }
  // A form feed on an empty sheet would eject it empty; a reset ejects only
  // a sheet that holds print.
  for (std::size_t i = 0; i < plan.sheets.size(); ++i) {
    SheetPosition& at = plan.at[i];
    at = everySheetHoldsPrint ? TopOfSheet(plan.sheets[i], at.lineSpacing) : StartOfJob(plan.sheets[i]);
    at = FollowOnSheet(plan.sheets[i], profile, at, label).end;
  }
  return everySheetHoldsPrint ? std::string_view(kFormFeedBytes, 1) : profile.sheetReset;
}

}  // namespace lumvar
