// Built without cairo's headers: no PDF.
#include "preview/picture/pdf_writer.h"

namespace lumvar::preview {

Result<Done> WritePdf(const PagesMeasured&, const PageFeed&, const PictureSettings&, const ByteSink&) {
  return Failure{"PDF is not built in (build with libcairo2-dev)"};
}

}  // namespace lumvar::preview
