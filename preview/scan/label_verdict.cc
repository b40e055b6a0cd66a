#include "preview/scan/label_verdict.h"

#include <algorithm>

#include "preview/scan/page_bands.h"
#include "preview/scan/scan_area.h"

namespace lumvar::preview {
namespace {

constexpr char kNoBars[] = "it prints no bars";

// A piece of a label: its bars on one page. What decoding one piece found.
struct PieceScan {
  std::optional<SymbolMeasure> symbol;
  std::vector<std::string> found;  // what zbar read in the piece's area
  std::string refusal;             // why it was not decoded, when it was not
};

ScanArea AreaAround(const std::vector<const Box*>& bars, const SymbolMeasure& symbol, const PageDrawing& drawing) {
  ScanArea area{bars[0]->x0, bars[0]->y0, bars[0]->x1, bars[0]->y1, ScanDpiFor(symbol.narrow), symbol.left};
  for (const Box* bar : bars) {
    area.x0 = std::min(area.x0, bar->x0);
    area.y0 = std::min(area.y0, bar->y0);
    area.x1 = std::max(area.x1, bar->x1);
    area.y1 = std::max(area.y1, bar->y1);
  }
  const double margin = LeastQuietZone(symbol);
  area.x0 = std::max(0.0, area.x0 - margin);
  area.x1 = std::min(drawing.width, area.x1 + margin);
  // A module of white above and below, as far as a band of the page holds
  // all there is.
  const double above = std::min(symbol.narrow, kBandGap);
  area.y0 = std::max(0.0, area.y0 - above);
  area.y1 += above;
  return area;
}

// The label's own area: its bars with the recommended quiet zone beside
// them, cut at the paper's edges, holding whatever bars the page has there;
// or why it is not decoded.
PieceScan MeasurePiece(const InkedPages& pages, const PageBoxes& piece, std::size_t bytes, ScanArea& area) {
  PieceScan scan;
  scan.symbol = MeasureSymbol(piece.boxes);
  if (!scan.symbol) {
    scan.refusal = kNoBars;
    return scan;
  }
  const PageDrawing& drawing = pages.pages[piece.page]->drawing;
  MeasureQuietZones(*scan.symbol, pages.pages[piece.page]->ink, drawing.width);
  area = AreaAround(piece.boxes, *scan.symbol, drawing);
  if (const PixelSize size = PixelSizeOf(area);
      TooLargeToScan(size) || size.width * size.height > kMostPixelsPerByte * static_cast<long long>(bytes))
    scan.refusal = "its area is too large to scan, " + DescribeSize(size, area.dpi);
  return scan;
}

Result<PieceScan> ScanPiece(const InkedPages& pages, const PageBoxes& piece, std::size_t bytes,
                            BarCodeScanner& scanner) {
  ScanArea area;
  PieceScan scan = MeasurePiece(pages, piece, bytes, area);
  if (!scan.refusal.empty()) return scan;
  std::vector<const Box*> bars = MarksAcross(pages.pages[piece.page]->ink.bars, area.y0, area.y1);
  std::erase_if(bars, [&area](const Box* bar) { return bar->x1 <= area.x0 || bar->x0 >= area.x1; });
  Result<std::vector<std::string>> found =
      DecodeCode39(scanner, PaintScanArea(bars, area), ScanLines{LineStepAt(area.dpi), 0});
  if (const Failure* failure = std::get_if<Failure>(&found)) return *failure;
  scan.found = std::move(std::get<std::vector<std::string>>(found));
  return scan;
}

std::string ReadAs(const std::vector<std::string>& found) {
  std::string list;
  for (const std::string& text : found) list += (list.empty() ? "\"" : ", \"") + text + "\"";
  return "it reads as " + list;
}

// Why a label does not scan: its layout, else what kept it from being
// decoded, else what it reads as instead.
std::string WhyNot(const std::string& layout, const std::string& refusal, const std::vector<std::string>& found) {
  if (!layout.empty()) return layout;
  if (!refusal.empty()) return refusal;
  return found.empty() ? std::string() : ReadAs(found);
}

}  // namespace

Result<LabelVerdict> JudgeLabel(const InkedPages& pages, const PrintedLabel& label, PrinterFamily family,
                                BarCodeScanner& scanner) {
  LabelVerdict verdict;
  const std::vector<PageBoxes> pieces = BoxesDrawnBy(pages, label.offset, label.end);
  std::vector<std::string> found;
  std::string refusal = pieces.empty() ? kNoBars : "";
  std::size_t largest = 0;
  for (const PageBoxes& piece : pieces) {
    Result<PieceScan> scanned = ScanPiece(pages, piece, label.end - label.offset, scanner);
    if (const Failure* failure = std::get_if<Failure>(&scanned)) return *failure;
    const PieceScan& scan = std::get<PieceScan>(scanned);
    const bool scans = std::find(scan.found.begin(), scan.found.end(), label.text) != scan.found.end();
    if (scans ? !verdict.scans : !verdict.scans && piece.boxes.size() > largest) {
      verdict.symbol = scan.symbol;
      verdict.bars = piece.boxes;
      largest = piece.boxes.size();
    }
    verdict.scans = verdict.scans || scans;
    found.insert(found.end(), scan.found.begin(), scan.found.end());
    if (refusal.empty()) refusal = scan.refusal;
  }
  const std::string layout = WhyLabelDoesNotScan(label, family);
  if (!verdict.scans) verdict.reason = WhyNot(layout, refusal, found);
  // One whole row of the two can still be read, but not by every scanner.
  if (verdict.scans && !layout.empty()) verdict.notes.push_back("it scans from one row: " + layout);
  if (pieces.size() > 1) verdict.notes.push_back("its bars are on " + std::to_string(pieces.size()) + " pages");
  if (verdict.symbol)
    for (std::string& unmet : UnmetRecommendations(*verdict.symbol)) verdict.notes.push_back(std::move(unmet));
  return verdict;
}

std::vector<std::string> WhyPiecesAreNotDecoded(const InkedPages& pages, const PrintedLabel& label) {
  const std::vector<PageBoxes> pieces = BoxesDrawnBy(pages, label.offset, label.end);
  if (pieces.empty()) return {kNoBars};
  std::vector<std::string> refusals;
  for (const PageBoxes& piece : pieces) {
    ScanArea area;
    if (PieceScan scan = MeasurePiece(pages, piece, label.end - label.offset, area); !scan.refusal.empty())
      refusals.push_back(std::move(scan.refusal));
  }
  return refusals;
}

}  // namespace lumvar::preview
