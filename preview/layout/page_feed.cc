/*
 * Interprets a stream chunk by chunk, gathers the cells into a page, and lays the page out for a
 * visitor once a chunk ends it. SurveyStream makes the first pass and keeps the drawings while
 * they fit a byte limit. FeedPages then replays those drawings, or has VisitPages interpret the
 * stream again on each pass. A failure of the interpreter or the visitor ends the pass and is
 * returned.
 */
#include "preview/layout/page_feed.h"

#include "preview/model/stream_interpreter.h"

namespace lumvar::preview {
namespace {

// Counts sizes, not reserved capacity, so the limit is held approximately.
std::size_t BytesOf(const PageDrawing& page) {
  std::size_t bytes = sizeof page + page.boxes.size() * sizeof(Box);
  for (const TextRun& run : page.texts) bytes += sizeof run + run.text.size();
  return bytes;
}

}  // namespace

Result<Done> VisitPages(std::string_view stream, PrinterFamily family, const Paper& paper, const PageVisitor& visit) {
  StreamInterpreter run = StartInterpreting(stream, family, paper);
  PrintedChunk chunk;
  PrintedPage page;
  do {
    if (Result<Done> done = InterpretChunk(run, chunk); std::holds_alternative<Failure>(done)) return done;
    page.cells.insert(page.cells.end(), chunk.cells.begin(), chunk.cells.end());
    // In a do-while, continue still tests streamEnds, so the loop ends here too.
    if (!chunk.pageEnds) continue;
    // An empty page is dropped only when the stream ends on it and its index is not 0.
    const bool takenOut = IsTakenOut(page, chunk.page, chunk.streamEnds);
    const PageDrawing drawing = takenOut ? LayOutPage(page, paper) : PageDrawing{};
    page.cells = {};  // a long page's cells are let go before it is drawn
    if (takenOut)
      if (Result<Done> visited = visit(drawing); std::holds_alternative<Failure>(visited)) return visited;
  } while (!chunk.streamEnds);
  return Done{};
}

Result<StreamSurvey> SurveyStream(std::string_view stream, PrinterFamily family, const Paper& paper,
                                  const PageVisitor* visit) {
  StreamInterpreter run = StartInterpreting(stream, family, paper);
  PrintedChunk chunk;
  PrintedPage page;
  StreamSurvey survey;
  survey.pagesKept = visit != nullptr;
  std::size_t kept = 0;  // bytes of the pages kept
  do {
    if (Result<Done> done = InterpretChunk(run, chunk); const Failure* failure = std::get_if<Failure>(&done))
      return *failure;
    // Stands before the visitor check, so a survey without a visitor learns it too.
    for (const PrintedCell& cell : chunk.cells) survey.printsText = survey.printsText || !IsBlockGlyph(cell.character);
    if (!visit) continue;
    page.cells.insert(page.cells.end(), chunk.cells.begin(), chunk.cells.end());
    if (chunk.pageEnds) {
      const bool takenOut = IsTakenOut(page, chunk.page, chunk.streamEnds);
      PageDrawing drawing = takenOut ? LayOutPage(page, paper) : PageDrawing{};
      if (survey.pagesKept) {
        page.cells.clear();
      } else {
        page.cells = {};  // a long page's cells are let go before it is visited
      }
      if (takenOut) {
        if (Result<Done> visited = (*visit)(drawing); const Failure* failure = std::get_if<Failure>(&visited))
          return *failure;
        if (survey.pagesKept) {
          kept += BytesOf(drawing);
          survey.pages.push_back(std::move(drawing));
        }
      }
    }
    // Too many to keep: the writer has them laid out again, a page at a time.
    if (survey.pagesKept && kept + page.cells.size() * sizeof(PrintedCell) > kMostKeptPageBytes) {
      survey.pagesKept = false;
      survey.pages = {};
    }
  } while (!chunk.streamEnds);
  survey.warnings = std::move(run.warnings);
  survey.warningCount = run.warningCount;
  return survey;
}

// The feed copies neither the kept pages, the stream's bytes nor the sheet that paper points to:
// all must outlive it.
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
