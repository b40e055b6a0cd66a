// Arbitrary bytes as a printer stream, through the interpreter of both
// printer families, the layout, the bands of the scan and the label finder.
// Checks that every cell and box is a place on the paper, that nothing is
// lost between the runs of one input, that the same input always gives the
// same page, that the stream a byte at a time prints what it prints whole,
// and that the bands of a page hold each of its cells once and lie more
// than their gap apart.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "preview/layout/page_layout.h"
#include "preview/model/stream_interpreter.h"
#include "preview/scan/label_finder.h"
#include "preview/scan/page_bands.h"
#include "preview/scan/scan_report.h"
#include "tests/whole_stream.h"

namespace lumvar::preview {
namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// A large character at the top of a sheet reaches above its edge; endless
// paper is cut to what is printed.
void CheckDrawing(const std::vector<PageDrawing>& pages, const Paper& paper) {
  for (const PageDrawing& page : pages) {
    Check(std::isfinite(page.width) && std::isfinite(page.height) && page.width > 0 && page.height > 0);
    for (const Box& box : page.boxes)
      Check(box.x0 < box.x1 && box.y0 < box.y1 && box.x0 >= 0 && (box.y0 >= 0 || !paper.Endless()));
    for (const TextRun& run : page.texts) Check(!run.text.empty() && run.cellWidth > 0 && run.x >= 0);
  }
}

bool SameCell(const PrintedCell& a, const PrintedCell& b) {
  return a.offset == b.offset && a.character == b.character && a.x == b.x && a.y == b.y && a.width == b.width &&
         a.height == b.height && a.baseline == b.baseline && a.em == b.em;
}

bool SameBox(const Box& a, const Box& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.offset == b.offset;
}

void SortBoxes(std::vector<Box>& boxes) {
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
    return std::tie(a.y0, a.x0, a.x1, a.y1, a.offset) < std::tie(b.y0, b.x0, b.x1, b.y1, b.offset);
  });
}

// A byte at a time, into bands that keep each label's cells together.
void CheckChunks(std::string_view stream, PrinterFamily family, const Paper& paper, const PrintedStream& whole) {
  const std::vector<PrintedLabel> labels = FindPrintedLabels(stream, family);
  const LabelOfOffset labelOf = [&labels](std::size_t offset) {
    for (std::size_t i = 0; i < labels.size(); ++i)
      if (offset >= labels[i].offset && offset < labels[i].end) return i;
    return kNoLabel;
  };
  StreamInterpreter run = StartInterpreting(stream, family, paper);
  run.chunkBytes = 1;
  PrintedChunk chunk;
  PageBands open;
  std::vector<PageBand> bands;
  std::vector<std::vector<PrintedCell>> pages;
  do {
    Check(std::holds_alternative<Done>(InterpretChunk(run, chunk)));
    Check(chunk.page == pages.size() || chunk.page + 1 == pages.size());
    if (chunk.page == pages.size()) pages.emplace_back();
    pages.back().insert(pages.back().end(), chunk.cells.begin(), chunk.cells.end());
    TakeChunk(open, chunk, labelOf, bands);
  } while (!chunk.streamEnds);
  Check(open.open.empty() && pages.size() == whole.pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    Check(pages[p].size() == whole.pages[p].cells.size());
    for (std::size_t c = 0; c < pages[p].size(); ++c) Check(SameCell(pages[p][c], whole.pages[p].cells[c]));
    std::size_t cells = 0;
    for (std::size_t a = 0; a < bands.size(); ++a) {
      if (bands[a].page != p) continue;
      cells += bands[a].cells.size();
      for (const PrintedCell& cell : bands[a].cells)
        Check(cell.y >= bands[a].top && cell.y + cell.height <= bands[a].bottom);
      for (std::size_t b = a + 1; b < bands.size(); ++b)
        if (bands[b].page == p)
          Check(bands[b].top > bands[a].bottom + kBandGap || bands[a].top > bands[b].bottom + kBandGap);
    }
    Check(cells == pages[p].size());
    // The boxes of the bands laid out alone are the page's.
    const Paper uncut = ScanPaper(paper);
    std::vector<Box> paged = LayOutPage(PrintedPage{pages[p]}, uncut).boxes;
    std::vector<Box> banded;
    for (const PageBand& band : bands)
      if (band.page == p) {
        const std::vector<Box> boxes = LayOutPage(PrintedPage{band.cells}, uncut).boxes;
        banded.insert(banded.end(), boxes.begin(), boxes.end());
      }
    SortBoxes(paged);
    SortBoxes(banded);
    Check(paged.size() == banded.size());
    for (std::size_t i = 0; i < paged.size(); ++i) Check(SameBox(paged[i], banded[i]));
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
    CheckDrawing(LayOutPages(*printed, paper), paper);
    CheckChunks(stream, family, paper, *printed);
  } else {
    Check(family == PrinterFamily::kEpson);  // only Epson stops at a command
  }
  for (const PrintedLabel& label : FindPrintedLabels(stream, family)) Check(label.offset < stream.size());
}

}  // namespace
}  // namespace lumvar::preview

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using lumvar::preview::Paper, lumvar::preview::RunOnce;
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  for (const lumvar::FamilyFacts& facts : lumvar::kPrinterFamilies) {
    RunOnce(stream, facts.family, Paper{});
    for (const lumvar::PaperFormat& sheet : lumvar::kPaperFormats) RunOnce(stream, facts.family, Paper{&sheet});
  }
  return 0;
}
