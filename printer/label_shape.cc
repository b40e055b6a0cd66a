/*
 * Turns a printer profile's control sequences into the lines of one label. ShapeOfLabel picks the
 * sequences and the row count, and LabelPrinterLines joins them with the blanks, the bar string
 * and the code text. A shape holds views only, so the profile's strings must outlive it.
 */
#include "printer/label_shape.h"

#include <string>

#include "base/line_end.h"

namespace lumvar {
namespace {

std::string Concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string item;
  item.reserve(a.size() + b.size() + c.size());
  item.append(a).append(b).append(c);
  return item;
}

}  // namespace

LabelShape ShapeOfLabel(const PrinterProfile& profile, std::string_view barString, bool tall) {
  if (!tall) return {profile.reset, profile.condensed, profile.eightLpi, profile.sixLpi, 2};
  // Needs a profile whose tall pointer is set; it is dereferenced unchecked.
  return {profile.reset, profile.tall->pitch, profile.tall->rowSpacing, profile.sixLpi,
          TallRowCount(*profile.tall, barString)};
}

std::vector<PrinterLine> LabelPrinterLines(const LabelShape& shape, std::string_view blanks, std::string_view barString,
                                           std::string_view codeText) {
  std::vector<PrinterLine> lines = {{Concat(std::string_view(&kCarriageReturn, 1), shape.reset)},
                                    {Concat(shape.barPitch, blanks), Concat(shape.rowSpacing, barString)}};
  // The first bar row is already in the list, so 3 bar rows add two here and make five lines with
  // the reset and the text.
  for (int row = 2; row <= shape.barRows; ++row) lines.push_back({Concat(blanks, barString)});
  // The line end after the last row moves on to the text line at 6 lpi.
  lines.back().back().append(shape.textSpacing);
  lines.push_back({Concat(blanks, shape.reset, codeText)});
  return lines;
}

std::array<std::string_view, 6> LabelSequences(const PrinterProfile& profile) {
  const LabelShape plain = ShapeOfLabel(profile, {}, false);
  // Without a tall profile the last two entries stay empty views.
  const LabelShape tall = profile.tall ? ShapeOfLabel(profile, {}, true) : LabelShape{};
  return {plain.reset, plain.barPitch, plain.rowSpacing, plain.textSpacing, tall.barPitch, tall.rowSpacing};
}

}  // namespace lumvar
