#include "preview/layout/page_feed.h"

#include "preview/model/stream_interpreter.h"

namespace lumvar::preview {
namespace {

std::size_t BytesOf(const PageDrawing& page) {
  std::size_t bytes = sizeof page + page.boxes.size() * sizeof(Box);
  for (const TextRun& run : page.texts) bytes += sizeof run + run.text.size();
  return bytes;
}

}  // namespace

Result<Done> VisitPages(std::string_view stream, PrinterFamily family, const Paper& paper, const PageVisitor& visit) {
  StreamInterpreter run = StartInterpreting(stream, family, paper);
  PrintedPart part;
  PrintedPage page;
  do {
    if (std::optional<Failure> failure = InterpretPart(run, part)) return *failure;
    page.cells.insert(page.cells.end(), part.cells.begin(), part.cells.end());
    if (!part.pageEnds) continue;
    const bool takenOut = IsTakenOut(page, part.page, part.streamEnds);
    const PageDrawing drawing = takenOut ? LayOutPage(page, paper) : PageDrawing{};
    page.cells = {};  // a long page's cells are let go before it is drawn
    if (takenOut)
      if (Result<Done> visited = visit(drawing); std::holds_alternative<Failure>(visited)) return visited;
  } while (!part.streamEnds);
  return Done{};
}

Result<StreamSurvey> SurveyStream(std::string_view stream, PrinterFamily family, const Paper& paper, bool keepPages) {
  StreamInterpreter run = StartInterpreting(stream, family, paper);
  PrintedPart part;
  PrintedPage page;
  StreamSurvey survey;
  survey.pagesKept = keepPages;
  std::size_t kept = 0;  // bytes of the pages kept
  do {
    if (std::optional<Failure> failure = InterpretPart(run, part)) return *failure;
    for (const PrintedCell& cell : part.cells) survey.printsText = survey.printsText || !IsBlockGlyph(cell.character);
    if (!survey.pagesKept) continue;
    page.cells.insert(page.cells.end(), part.cells.begin(), part.cells.end());
    if (part.pageEnds && IsTakenOut(page, part.page, part.streamEnds)) {
      survey.pages.push_back(LayOutPage(page, paper));
      kept += BytesOf(survey.pages.back());
    }
    if (part.pageEnds) page.cells.clear();
    // Too many to keep: the writer lays them out again, a page at a time.
    if (kept + page.cells.size() * sizeof(PrintedCell) > kMostKeptPageBytes) {
      survey.pagesKept = false;
      survey.pages = {};
      page.cells = {};
    }
  } while (!part.streamEnds);
  survey.warnings = std::move(run.warnings);
  survey.warningCount = run.warningCount;
  return survey;
}

PageFeed FeedPages(const StreamSurvey& survey, std::string_view stream, PrinterFamily family, const Paper& paper) {
  if (survey.pagesKept)
    return [&pages = survey.pages](const PageVisitor& visit) -> Result<Done> {
      for (const PageDrawing& page : pages)
        if (Result<Done> visited = visit(page); std::holds_alternative<Failure>(visited)) return visited;
      return Done{};
    };
  return [stream, family, paper](const PageVisitor& visit) { return VisitPages(stream, family, paper, visit); };
}

}  // namespace lumvar::preview
