/*
 * Tells whether the line width splits a label's bar rows, without sending anything to a printer.
 * FitOfBarRows makes the label's bytes in memory, and FitOfPrintedRows compares them with the same
 * lines joined without a width. MostCharactersOnOneLine repeats that test for growing text
 * lengths.
 */
#include "printer/line_fit.h"

#include <algorithm>
#include <string>

#include "printer/label_shape.h"
#include "printer/print_out.h"

namespace lumvar {
namespace {

// Longer texts never fit: the bar string alone outgrows the line.
constexpr std::size_t kLongestTried = 80;

// The search resumes one byte after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t CountOf(std::string_view in, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = in.find(part); at != std::string_view::npos; at = in.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

RowFit FitOfBarRows(const PrinterProfile& profile, const BarCode& code, float positionCount, bool tall) {
  const Result<std::string> printed = PrintedBytes(profile, code.barString, code.codeText, positionCount, tall);
  if (!printed) return RowFit::kBroken;  // no bar rows at all
  return FitOfPrintedRows(profile, code, positionCount, *printed, tall);
}

RowFit FitOfPrintedRows(const PrinterProfile& profile, const BarCode& code, float positionCount, std::string_view sent,
                        bool tall) {
  const Result<std::int16_t> blankCount = BlankCountOfLabel(profile, positionCount, tall);
  if (!blankCount) return RowFit::kBroken;  // no bar rows at all
  // The same lines without any line end of the fit or the wrap rule.
  const std::string blanks(static_cast<std::size_t>(*blankCount), ' ');
  const std::string plain = BytesWithoutLineBreaks(
      LabelPrinterLines(ShapeOfLabel(profile, code.barString, tall), blanks, code.barString, code.codeText));
  // This must come before the count, which cannot tell kWhole from kApart: both hold every bar row
  // unbroken.
  if (sent == plain) return RowFit::kWhole;
  const auto rows = static_cast<std::size_t>(ShapeOfLabel(profile, code.barString, tall).barRows);
  // A line end inserted inside a row breaks the match. Of 5 tall rows, 5 matches give kApart, 1 to
  // 4 kOneRowWhole and 0 kBroken.
  const std::size_t whole = CountOf(sent, code.barString);
  if (whole >= rows) return RowFit::kApart;
  return whole == 0 ? RowFit::kBroken : RowFit::kOneRowWhole;
}

bool BarRowsStayWhole(const PrinterProfile& profile, std::size_t textLength, float positionCount, bool tall) {
  return FitOfBarRows(profile, BuildBarString(std::string(textLength, '0')), positionCount, tall) == RowFit::kWhole;
}

// Stops at the first length that fails, so longer ones are not tried. The result is 0 when even
// one character does not fit or the blank count is negative.
std::size_t MostCharactersOnOneLine(const PrinterProfile& profile, float positionCount, bool tall) {
  std::size_t length = 0;
  while (length < kLongestTried && BarRowsStayWhole(profile, length + 1, positionCount, tall)) ++length;
  return length;
}

// The where text is joined straight after "fit", so it has to bring its own leading space.
std::string CharactersThatFit(const FamilyFacts& family, long blankCount, std::size_t most, bool tall,
                              std::string_view where) {
  return "at /" + std::to_string(blankCount) + " at most " + std::to_string(most) + " characters fit" +
         std::string(where) + " with the " + std::string(family.title) + " profile" + (tall ? " and --tall" : "");
}

}  // namespace lumvar
