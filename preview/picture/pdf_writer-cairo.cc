/*
 * Draws the pages with cairo functions looked up at run time and streams the PDF to the sink as
 * cairo produces it. WritePdf checks the measured sizes, loads the library, then paints each page
 * of the feed on one surface and one context. PdfOutput is shared with the callback that cairo
 * writes through: the sink's first failure is kept there, ends the writing, and is what the caller
 * gets back.
 */
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "preview/picture/pdf_writer.h"

#include "platform/shared_library.h"

namespace lumvar::preview {
namespace {

// clang-format off
#define LUMVAR_CAIRO_FUNCTIONS(X)                                                         \
  X(cairo_pdf_surface_create_for_stream) X(cairo_pdf_surface_set_size)                    \
  X(cairo_surface_finish) X(cairo_surface_status) X(cairo_surface_destroy)                \
  X(cairo_create) X(cairo_destroy) X(cairo_status) X(cairo_scale) X(cairo_show_page)      \
  X(cairo_set_source_rgb) X(cairo_paint) X(cairo_rectangle) X(cairo_fill)                 \
  X(cairo_ft_font_face_create_for_ft_face) X(cairo_font_face_destroy)                    \
  X(cairo_set_font_face) X(cairo_set_font_matrix) X(cairo_matrix_init_scale)            \
  X(cairo_move_to) X(cairo_show_text)
// clang-format on

struct CairoLibrary {
  // The same list expands here and in FindCairoFunctions, so a cairo function has to be added to
  // it before the code below can call it through the table.
  LUMVAR_CAIRO_FUNCTIONS(LUMVAR_FUNCTION_POINTER)
};

bool FindCairoFunctions(void* library, CairoLibrary& table) {
  bool found = true;
  LUMVAR_CAIRO_FUNCTIONS(LUMVAR_FIND_FUNCTION)
  return found;
}

bool LoadCairo(CairoLibrary& cairo) { return LoadFunctions("libcairo.so.2", cairo, FindCairoFunctions); }

struct PdfOutput {
  const ByteSink* sink = nullptr;
  std::optional<Failure> failure;
};

cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
  auto& output = *static_cast<PdfOutput*>(closure);
  // After a failure the sink gets no more bytes, so nothing follows a gap and the first reason is
  // not overwritten.
  if (output.failure) return CAIRO_STATUS_WRITE_ERROR;
  try {
    Result<Done> written = (*output.sink)(std::string_view(reinterpret_cast<const char*>(data), length));
    if (Failure* failure = std::get_if<Failure>(&written)) output.failure = std::move(*failure);
  } catch (const std::bad_alloc&) {
    output.failure = Failure{"out of memory"};  // no exception may cross cairo's C frames
  }
  return output.failure ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// PDF readers refuse larger pages, and more pages are no preview. The
// count goes on past the most, so that the error tells how many.
Result<Done> CheckSizes(const PagesMeasured& measured) {
  if (const std::optional<PageSize>& page = measured.pdfTooLarge) {
    char size[64];
    (void)std::snprintf(size, sizeof size, "%.1f x %.1f inches", page->width, page->height);
    return Failure{"the PDF's page would be " + std::string(size) + ", larger than PDF allows (" +
                   std::to_string(static_cast<int>(kMostPdfPageInches)) + "); try --page"};
  }
  if (measured.count <= kMostPdfPages) return Done{};
  return Failure{"the PDF would have " + std::to_string(measured.count) + " pages, more than " +
                 std::to_string(kMostPdfPages)};
}

void PaintPage(const CairoLibrary& cairo, cairo_t* cr, const PageDrawing& page, const TextFont& font,
               cairo_font_face_t* face) {
  cairo.cairo_set_source_rgb(cr, 0, 0, 0);
  // The rectangles gather in one path that a single fill paints and clears.
  for (const Box& box : page.boxes) cairo.cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
  cairo.cairo_fill(cr);
  // Without a face the text is left out and the boxes alone make the page.
  if (!face) return;
  cairo.cairo_set_font_face(cr, face);
  for (const TextRun& run : page.texts) {
    // Width and height are scaled apart, so a character can be wider or narrower than the font
    // draws it.
    const GlyphScale scale = ScaleOf(font, run);
    cairo_matrix_t matrix;
    cairo.cairo_matrix_init_scale(&matrix, scale.emWidth, scale.emHeight);
    cairo.cairo_set_font_matrix(cr, &matrix);
    cairo.cairo_move_to(cr, run.x, run.baseline);
    cairo.cairo_show_text(cr, PrintedText(run.text).c_str());
  }
}

}  // namespace

Result<Done> WritePdf(const PagesMeasured& measured, const PageFeed& pages, const PictureSettings& settings,
                      const ByteSink& sink) {
  if (Result<Done> checked = CheckSizes(measured); std::holds_alternative<Failure>(checked)) return checked;
  CairoLibrary cairo;
  if (!LoadCairo(cairo))
    return Failure{"PDF needs the cairo library (Debian package libcairo2), which cannot be loaded"};
  const TextFont& font = *settings.font;
  // Must outlive the surface: cairo holds its address and may write through it until the surface
  // is finished.
  PdfOutput output{&sink, std::nullopt};
  // Each page sets its own size before it is drawn.
  cairo_surface_t* surface = cairo.cairo_pdf_surface_create_for_stream(WriteToSink, &output, 1, 1);
  // When cairo fails to create an object it returns one in an error state, not null, and drawing
  // on that does nothing. So the steps below go unchecked and the status is read once at the end.
  cairo_t* cr = cairo.cairo_create(surface);
  cairo_font_face_t* face = font.face ? cairo.cairo_ft_font_face_create_for_ft_face(font.face.get(), 0) : nullptr;
  Result<Done> painted = pages([&](const PageDrawing& page) -> Result<Done> {
    // Stops the feed at the page after a failed write, so the rest of the stream is not laid out
    // for nothing.
    if (output.failure) return *output.failure;
    // cairo takes a new size for a page before anything is drawn on it. The size is in points: 4
    // by 6 inches become 288 by 432.
    cairo.cairo_pdf_surface_set_size(surface, page.width * kPointsPerInch, page.height * kPointsPerInch);
    cairo.cairo_scale(cr, kPointsPerInch, kPointsPerInch);  // user units are inches
    cairo.cairo_set_source_rgb(cr, 1, 1, 1);
    cairo.cairo_paint(cr);
    PaintPage(cairo, cr, page, font, face);
    cairo.cairo_show_page(cr);
    // cairo_show_page keeps the transformation, so the scale is undone here. Otherwise the second
    // page would be drawn 72 times too large.
    cairo.cairo_scale(cr, 1 / kPointsPerInch, 1 / kPointsPerInch);
    return Done{};
  });
  // Read now, as the context is gone after the next line.
  const cairo_status_t drawn = cairo.cairo_status(cr);
  cairo.cairo_destroy(cr);
  // Finishing writes out what cairo still holds, through WriteToSink, so output.failure is not
  // final before this.
  cairo.cairo_surface_finish(surface);
  const cairo_status_t finished = cairo.cairo_surface_status(surface);
  cairo.cairo_surface_destroy(surface);
  if (face) cairo.cairo_font_face_destroy(face);
  // The sink's own failure comes first: a refused write also puts cairo in an error state, and the
  // general message below would hide the reason.
  if (output.failure) return *output.failure;
  if (std::holds_alternative<Failure>(painted)) return painted;
  if (drawn != CAIRO_STATUS_SUCCESS || finished != CAIRO_STATUS_SUCCESS) return Failure{"cairo could not make the PDF"};
  return Done{};
}

}  // namespace lumvar::preview
