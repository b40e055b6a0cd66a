/*
 * Runs the stream's interpreter part by part, gathers the printed cells until a page ends, and
 * hands that page's layout to the visitor.
 */
#include "preview/page_feed.h"

#include "preview/stream_interpreter.h"

namespace lumvar::preview {

Result<Done> VisitPages(std::string_view stream, PrinterFamily family, const Paper& paper, const PageVisitor& visit) {
  StreamInterpreter run = StartInterpreting(stream, family, paper);
  PrintedPart part;
  PrintedPage page;
  do {
    if (std::optional<Failure> failure = InterpretPart(run, part)) return *failure;
    page.cells.insert(page.cells.end(), part.cells.begin(), part.cells.end());
    // In a do loop, continue goes to the condition, so streamEnds is still tested.
    if (!part.pageEnds) continue;
    if (IsTakenOut(page, part.page, part.streamEnds))
      if (Result<Done> visited = visit(LayOutPage(page, paper)); std::holds_alternative<Failure>(visited))
        return visited;
    page.cells.clear();
  } while (!part.streamEnds);
  return Done{};
}

}  // namespace lumvar::preview
