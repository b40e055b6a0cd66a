#include "preview/model/stream_interpreter.h"

#include "base/line_end.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace lumvar::preview {
namespace {

constexpr unsigned char kBackspace = 8, kEscape = 27;
// The finest place a printer puts a character at: 1/7200 in, PCL's finest
// unit, which holds both families' pitches (1/10, 7/120, 1/30 in). A sum of
// spacings that misses a sheet's edge by a rounding error puts no mark a
// billionth of an inch wide there.
constexpr double kPlacesPerInch = 7200;

double NearestPlace(double x) { return std::round(x * kPlacesPerInch) / kPlacesPerInch; }

const FamilyModel& ModelOf(PrinterFamily family) { return *FactsOf(family).model; }

void Warn(StreamInterpreter& run, std::string warning) {
  if (run.warnings.size() < kMostKeptWarnings) run.warnings.push_back(std::move(warning));
  ++run.warningCount;
}

void TopOfPage(StreamInterpreter& run) { run.state.y = FirstLine(run.page, run.state.lineSpacing); }

// The page that the paper moved on to.
void BeginPage(StreamInterpreter& run) {
  ++run.pageIndex;
  run.pagePrinted = false;
  run.pageBroken = true;
}

void NewPage(StreamInterpreter& run) {
  BeginPage(run);
  TopOfPage(run);
}

void Reset(StreamInterpreter& run) {
  run.state.pitch = ModelOf(run.family).reset.pitch;
  run.state.lineSpacing = ModelOf(run.family).reset.lineSpacing;
}

void PrintCharacter(StreamInterpreter& run, unsigned char c, std::size_t offset) {
  if (c != ' ') {
    const CellShape shape = ModelOf(run.family).cellAt(run.state);
    PrintedCell cell;
    cell.y = shape.top;
    cell.height = shape.height;
    cell.baseline = shape.baseline;
    cell.em = shape.em;
    cell.x = run.page.left + NearestPlace(run.state.x);
    cell.width = 1 / run.state.pitch;
    cell.character = c;
    cell.offset = offset;
    run.cells->push_back(cell);
    run.pagePrinted = true;
  }
  run.state.x += 1 / run.state.pitch;
}

// CR, LF, FF, BS and the characters; any other control byte is ignored.
void PrintByte(StreamInterpreter& run, unsigned char c, std::size_t offset) {
  switch (c) {
    case kCarriageReturn: run.state.x = 0; return;
    case kFormFeed: run.state.x = 0; [[fallthrough]];
    case kLineFeed:
      if (MovePaper(run.page, static_cast<char>(c), run.state.lineSpacing, run.state.y)) BeginPage(run);
      return;
    case kBackspace: run.state.x = std::max(0.0, run.state.x - 1 / run.state.pitch); return;
    default: break;
  }
  if (c >= 32) PrintCharacter(run, c, offset);
}

void Act(StreamInterpreter& run, PrinterAct& act) {
  switch (act.kind) {
    case PrinterAct::kByte: PrintByte(run, act.byte, act.offset); break;
    case PrinterAct::kPitch: run.state.pitch = act.value; break;
    case PrinterAct::kLineSpacing: run.state.lineSpacing = act.value; break;
    case PrinterAct::kReset: Reset(run); break;
    case PrinterAct::kResetPage:
      Reset(run);
      run.state.x = 0;
      if (run.pagePrinted) {
        NewPage(run);
      } else {
        TopOfPage(run);
      }
      break;
    case PrinterAct::kWarn: Warn(run, std::move(act.warning)); break;
  }
}

// One byte, or one command.
std::optional<Failure> Step(StreamInterpreter& run, const FamilyModel& model) {
  run.acts.clear();
  std::optional<std::string> failure = model.step(run.stream, run.next, run.acts);
  for (PrinterAct& act : run.acts) Act(run, act);
  if (failure) return Failure{std::move(*failure)};
  return std::nullopt;
}

}  // namespace

PrinterFamily DetectPrinterFamily(std::string_view stream) {
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    if (stream[i] != kEscape) continue;
    for (const FamilyFacts& facts : kPrinterFamilies)
      if (facts.escapeStarts.find(stream[i + 1]) != std::string_view::npos) return facts.family;
  }
  return kPrinterFamilies[0].family;
}

std::string_view ModelAssumptions(PrinterFamily family) { return ModelOf(family).assumes; }

StreamInterpreter StartInterpreting(std::string_view stream, PrinterFamily family, const Paper& paper) {
  StreamInterpreter run;
  run.stream = stream;
  run.family = family;
  run.page = ModelOf(family).pageOn(paper.sheet);
  Reset(run);
  TopOfPage(run);
  return run;
}

Result<Done> InterpretChunk(StreamInterpreter& run, PrintedChunk& chunk) {
  const FamilyModel& model = ModelOf(run.family);
  chunk.page = run.pageIndex;
  chunk.cells.clear();
  run.cells = &chunk.cells;
  run.pageBroken = false;
  const std::size_t size = run.stream.size();
  const std::size_t until = run.next + std::min(run.chunkBytes, size - run.next);
  std::optional<Failure> failure;
  while (!failure && run.next < until && !run.pageBroken) failure = Step(run, model);
  run.cells = nullptr;
  chunk.pageEnds = run.pageBroken || run.next == size;
  chunk.streamEnds = !run.pageBroken && run.next == size;
  chunk.leastNextTop = run.state.y - model.reachAbove;
  chunk.interpreted = run.next;
  if (failure) return *failure;
  return Done{};
}

}  // namespace lumvar::preview
