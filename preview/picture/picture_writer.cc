/*
 * Keeps the one table of picture formats that the lookup by name and the list of names share, and
 * gathers the measures that writers check before their first byte. The visitor from MeasuringInto
 * adds each page to one PagesMeasured, whose dpi must be set before the first page, as rows and
 * columns are worked out from it.
 */
#include "preview/picture/picture_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "preview/picture/pdf_writer.h"
#include "preview/picture/png_writer.h"
#include "preview/picture/raster_painter.h"
#include "preview/picture/svg_writer.h"

namespace lumvar::preview {
namespace {

constexpr PictureFormat kPictureFormats[] = {
    {"png", "one bit to a pixel, at --resolution", WritePng},
    {"pdf", "a page to each sheet; the text is text", WritePdf},
    {"svg", "the pages one below the other; the text is text", WriteSvg},
};

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

void MeasurePage(PagesMeasured& measured, const PageDrawing& page) {
  ++measured.count;
  measured.width = std::max(measured.width, page.width);
  measured.height += page.height;
  // Part of a pixel takes a whole one: 4.01 inches at 203 dpi are 814.03, so 815 columns.
  measured.columns =
      std::max<long long>(measured.columns, static_cast<long long>(std::ceil(page.width * measured.dpi)));
  // Rounded up page by page, as WritePng paints them: two pages of 10.5 rows need 22 rows, not 21.
  measured.rows += PageRows(page, measured.dpi);
  measured.largestEm = std::max(measured.largestEm, LargestEm(page));
  if (!measured.pdfTooLarge && (page.width > kMostPdfPageInches || page.height > kMostPdfPageInches))
    measured.pdfTooLarge = PageSize{page.width, page.height};
}

// Holds a reference, so measured must outlive the visitor.
PageVisitor MeasuringInto(PagesMeasured& measured) {
  return [&measured](const PageDrawing& page) -> Result<Done> {
    MeasurePage(measured, page);
    return Done{};
  };
}

std::span<const PictureFormat> PictureFormats() { return kPictureFormats; }

const PictureFormat* PictureFormatNamed(std::string_view name) {
  for (const PictureFormat& format : kPictureFormats)
    if (SameLetters(format.name, name)) return &format;
  return nullptr;
}

std::string PictureFormatNames(std::string_view prefix) {
  std::string names;
  const std::size_t count = std::size(kPictureFormats);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) names += i + 1 == count ? " or " : ", ";
    names.append(prefix).append(kPictureFormats[i].name);
  }
  return names;
}

}  // namespace lumvar::preview
