#include "printer/sheet_breaks.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/line_end.h"

namespace lumvar {
namespace {

// Positions are sums of line spacings: within this a line is at the
// bottom, not past it.
constexpr double kSamePlace = 1e-9;

// The profile's sequences in bytes: none of them puts ink on the paper.
// A sequence cut by a line end is no sequence to the printer: its remains
// print as text.
std::vector<bool> SequenceBytes(const PrinterProfile& profile, std::string_view bytes) {
  std::vector<bool> inSequence(bytes.size(), false);
  const std::string_view tallPitch = profile.tall ? profile.tall->pitch : std::string_view();
  const std::string_view tallRows = profile.tall ? profile.tall->rowSpacing : std::string_view();
  const std::array<std::string_view, 6> sequences = {profile.reset,  profile.condensed, profile.eightLpi,
                                                     profile.sixLpi, tallPitch,         tallRows};
  for (const std::string_view sequence : sequences) {
    if (sequence.empty()) continue;
    for (std::size_t at = bytes.find(sequence); at != std::string_view::npos; at = bytes.find(sequence, at + 1))
      for (std::size_t i = at; i < at + sequence.size(); ++i) inSequence[i] = true;
  }
  return inSequence;
}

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
  const double bottom = sheet.page->topMargin + sheet.textLength;
  SheetTravel travel{true, from};
  SheetPosition& at = travel.end;
  bool inkSeen = false, sheetEndedAfterInk = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (bytes.substr(i, profile.eightLpi.size()) == profile.eightLpi) at.lineSpacing = kEightLpiSpacing;
    if (bytes.substr(i, profile.sixLpi.size()) == profile.sixLpi) at.lineSpacing = kSixLpiSpacing;
    if (profile.tall && bytes.substr(i, profile.tall->rowSpacing.size()) == profile.tall->rowSpacing)
      at.lineSpacing = profile.tall->rowAdvance;
    bool newSheet = c == kFormFeed;
    if (c == kLineFeed) {
      at.baseline += at.lineSpacing;
      newSheet = at.baseline > bottom + kSamePlace;
    }
    if (newSheet) {
      at = TopOfSheet(sheet, at.lineSpacing);
      sheetEndedAfterInk = inkSeen;
    }
    if (!inSequence[i] && IsInk(c)) {
      inkSeen = true;
      if (sheetEndedAfterInk) travel.staysOnOneSheet = false;
    }
  }
  return travel;
}

}  // namespace lumvar
