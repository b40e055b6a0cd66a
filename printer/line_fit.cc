#include "printer/line_fit.h"

#include <algorithm>
#include <string>

#include "printer/print_out.h"

namespace lumvar {
namespace {

// Longer texts never fit: the bar string alone outgrows the line.
constexpr std::size_t kLongestTried = 80;

std::size_t CountOf(std::string_view in, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = in.find(part); at != std::string_view::npos; at = in.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

RowFit FitOfBarRows(const PrinterProfile& profile, const BarCode& code, float positionCount) {
  return FitOfPrintedRows(profile, code, positionCount,
                          PrintedBytes(profile, code.barString, code.codeText, positionCount));
}

RowFit FitOfPrintedRows(const PrinterProfile& profile, const BarCode& code, float positionCount,
                        std::string_view sent) {
  if (BlankCount(positionCount) < 0) return RowFit::kBroken;  // no bar rows at all
  // The same lines without any line end of the fit or the wrap rule.
  const std::string blanks(static_cast<std::size_t>(BlankCount(positionCount)), ' ');
  const std::string plain = BytesWithoutLineBreaks(FourPrinterLines(profile, blanks, code.barString, code.codeText));
  if (sent == plain) return RowFit::kWhole;
  constexpr RowFit kByWholeRows[] = {RowFit::kBroken, RowFit::kOneRowWhole, RowFit::kApart};
  return kByWholeRows[std::min<std::size_t>(CountOf(sent, code.barString), 2)];
}

bool BarRowsStayWhole(const PrinterProfile& profile, std::size_t textLength, float positionCount) {
  return FitOfBarRows(profile, BuildBarString(std::string(textLength, '0')), positionCount) == RowFit::kWhole;
}

std::size_t MostCharactersOnOneLine(const PrinterProfile& profile, float positionCount) {
  std::size_t length = 0;
  while (length < kLongestTried && BarRowsStayWhole(profile, length + 1, positionCount)) ++length;
  return length;
}

}  // namespace lumvar
