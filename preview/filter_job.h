// What the CUPS filter makes of its job before it draws anything: which of
// lumvar's families wrote the stream, the sheet the job asks for, and the
// stream with every label kept whole on one sheet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "preview/model/failure.h"
#include "preview/model/printed_page.h"
#include "printer/printer_family.h"

namespace lumvar::preview {

// The bytes that every label of the family begins with: its reset line,
// then the condensed sequence of its first bar row.
std::string LabelStart(PrinterFamily family);

// What one of lumvar's streams of the family begins with: a label's start,
// or, on sheets, the printer's reset and then a label's start, as a list
// begins.
std::vector<std::string> LumvarStreamStarts(PrinterFamily family);

// The family whose label the stream begins with; nothing when the stream is
// not lumvar's.
std::optional<PrinterFamily> LumvarStreamFamily(std::string_view stream);

// A job's options as CUPS hands them to a filter: "name=value" words,
// values quoted with ' or " or escaped with \; a word without "=" is a
// boolean, given as "true".
std::vector<std::pair<std::string, std::string>> ReadJobOptions(std::string_view options);

// The sheet a job prints on: one of kPaperFormats, or a size of the job's
// own that a self-describing media name tells.
struct JobSheet {
  PaperFormat format;
  std::string warning;  // a media named that is no sheet, when one was
};

// The media (or, without one, PageSize) option's first size that names a
// sheet: a format's name (letter, A4, in any case), or a self-describing
// name such as iso_a5_148x210mm or na_legal_8.5x14in. Without one, letter.
JobSheet ChooseJobSheet(const std::vector<std::pair<std::string, std::string>>& options);

// The stream with a form feed before each label that would otherwise
// straddle the end of a sheet, unless it is at a sheet's top already; why
// the stream cannot be printed, if it cannot.
Result<std::string> KeepLabelsOnSheets(std::string stream, PrinterFamily family, const Paper& paper);

}  // namespace lumvar::preview
