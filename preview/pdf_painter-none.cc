// Built without cairo's headers: no PDF.
#include "preview/pdf_painter.h"

namespace lumvar::preview {

bool PdfSupported() { return false; }

std::string PdfDocument(const std::vector<PageDrawing>&, const TextFont&, std::string& error) {
  error = "PDF is not built in (build with libcairo2-dev)";
  return {};
}

}  // namespace lumvar::preview
