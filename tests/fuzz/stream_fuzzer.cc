// Arbitrary bytes as a printer stream, through the interpreter of both
// printer families, the layout and the job finder. Checks that every cell
// and box is a place on the paper, that nothing is lost between the runs of
// one input, and that the same input always gives the same page.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "preview/lumvar_jobs.h"
#include "preview/page_layout.h"
#include "preview/stream_interpreter.h"

namespace lumvar::preview {
namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckDrawing(const std::vector<PageDrawing>& pages) {
  for (const PageDrawing& page : pages) {
    Check(std::isfinite(page.width) && std::isfinite(page.height) && page.width > 0 && page.height > 0);
    for (const Box& box : page.boxes) Check(box.x0 < box.x1 && box.y0 < box.y1 && box.x0 >= 0 && box.y0 >= 0);
    for (const TextRun& run : page.texts) Check(!run.text.empty() && run.cellWidth > 0 && run.x >= 0);
  }
}

void RunOnce(std::string_view stream, PrinterFamily family, const Paper& paper) {
  const auto first = InterpretStream(stream, family, paper);
  const auto second = InterpretStream(stream, family, paper);
  Check(first.index() == second.index());
  if (const auto* printed = std::get_if<PrintedStream>(&first)) {
    const auto& again = std::get<PrintedStream>(second);
    Check(printed->pages.size() == again.pages.size() && printed->warnings == again.warnings);
    for (const PrintedPage& page : printed->pages)
      for (const PrintedCell& cell : page.cells)
        Check(cell.character >= 33 && cell.x >= 0 && cell.width > 0 && std::isfinite(cell.y));
    CheckDrawing(LayOutPages(*printed, paper));
  } else {
    Check(family == PrinterFamily::kEpson);  // only Epson stops at a command
  }
  for (const LumvarJob& job : FindLumvarJobs(stream, family)) Check(job.offset < stream.size());
}

}  // namespace
}  // namespace lumvar::preview

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumvar::preview;  // NOLINT(google-build-using-namespace)
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  for (const lumvar::FamilyFacts& facts : lumvar::kPrinterFamilies) {
    RunOnce(stream, facts.family, Paper{});
    for (const lumvar::PaperFormat& sheet : lumvar::kPaperFormats) RunOnce(stream, facts.family, Paper{&sheet});
  }
  return 0;
}
