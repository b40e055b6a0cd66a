#include "preview/model/stream_interpreter.h"

#include "base/same_place.h"

#include "base/line_end.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

namespace lumvar::preview {
namespace {

constexpr unsigned char kBackspace = 8;
constexpr unsigned char kShiftIn = 15, kDc2 = 18, kEscape = 27;
constexpr double kNormalPitch = 10;
constexpr double kCondensedPitch = 120.0 / 7;
constexpr double kSixLpi = 1.0 / 6, kEightLpi = 1.0 / 8;
constexpr double kPointsPerInch = 72;
// A scalable font's sizes are 0.25 to 999.75 points, so a pitch of 120/size.
constexpr double kLeastPitch = 120 / 999.75, kMostPitch = 120 / 0.25;
// The finest place a printer puts a character at: 1/7200 in, PCL's finest
// unit, which holds both families' pitches (1/10, 7/120, 1/30 in). A sum of
// spacings that misses a sheet's edge by a rounding error puts no mark a
// billionth of an inch wide there.
constexpr double kPlacesPerInch = 7200;

double NearestPlace(double x) { return std::round(x * kPlacesPerInch) / kPlacesPerInch; }

// Epson ESC/P on a 9-pin head: a line is the top of its cells, and a cell
// is one column of the head, 9/72 in, with 7 pins above the baseline.
PageModel EpsonPage(const Paper& paper) {
  constexpr double kHeadHeight = 9.0 / kPointsPerInch;
  const double bottom = paper.Endless() ? std::numeric_limits<double>::infinity()
                                        // a sheet ends half an inch above its edge, as it begins below it
                                        : paper.sheet->height - 0.5 - kHeadHeight;
  return {0.25, 0.5, 0, bottom};
}

PrintedCell EpsonCell(const PrinterState& state) {
  PrintedCell cell;
  cell.y = state.y;
  cell.height = 9.0 / kPointsPerInch;
  cell.baseline = state.y + 7.0 / kPointsPerInch;
  cell.em = 12.0 / kPointsPerInch;  // a 10-cpi character, made narrower by the pitch
  return cell;
}

// PCL: a line is its baseline, and the text area is PCL's default one. A
// LaserJet always prints on sheets: on endless paper the preview shows its
// default format's pages, each cut to what is printed.
PageModel PclPage(const Paper& paper) {
  const PageGeometry& page = *FactsOf(PrinterFamily::kHp).page;
  const PaperFormat& sheet = paper.Endless() ? *page.defaultPaper : *paper.sheet;
  return {sheet.logicalPageLeft, page.topMargin, page.firstBaselineShare, page.topMargin + TextLength(page, sheet)};
}

// A fixed-pitch scalable font is scaled by its pitch: its em is 120/pitch
// points. A block glyph fills the em, 3/4 of it above the baseline.
constexpr double kPclEmAboveBaseline = 0.75;

PrintedCell PclCell(const PrinterState& state) {
  PrintedCell cell;
  cell.em = 120 / state.pitch / kPointsPerInch;
  cell.y = state.y - kPclEmAboveBaseline * cell.em;
  cell.height = cell.em;
  cell.baseline = state.y;
  return cell;
}

// How far above its line a cell of the family can begin, at any pitch.
constexpr double kEpsonReachAbove = 0;
constexpr double kPclReachAbove = kPclEmAboveBaseline * 120 / kLeastPitch / kPointsPerInch;

void Warn(StreamInterpreter& run, std::string warning) {
  if (run.warnings.size() < kMostKeptWarnings) run.warnings.push_back(std::move(warning));
  ++run.warningCount;
}

void TopOfPage(StreamInterpreter& run) {
  run.state.y = run.page.topMargin + run.page.firstLineShare * run.state.lineSpacing;
}

void NewPage(StreamInterpreter& run) {
  ++run.pageIndex;
  run.pagePrinted = false;
  run.pageBroken = true;
  TopOfPage(run);
}

void LineFeed(StreamInterpreter& run) {
  run.state.y += run.state.lineSpacing;
  if (run.state.y > run.page.bottom + kSamePlace) NewPage(run);
}

void Reset(PrinterState& state) {
  state.pitch = kNormalPitch;
  state.lineSpacing = kSixLpi;
}

void PrintCharacter(StreamInterpreter& run, unsigned char c, PrintedCell (*cellAt)(const PrinterState& state)) {
  if (c != ' ') {
    PrintedCell cell = cellAt(run.state);
    cell.x = run.page.left + NearestPlace(run.state.x);
    cell.width = 1 / run.state.pitch;
    cell.character = c;
    cell.offset = run.at;
    run.cells->push_back(cell);
    run.pagePrinted = true;
  }
  run.state.x += 1 / run.state.pitch;
}

// CR, LF, FF, BS and the characters; false for any other byte.
bool CommonByte(StreamInterpreter& run, unsigned char c, PrintedCell (*cellAt)(const PrinterState& state)) {
  switch (c) {
    case kCarriageReturn: run.state.x = 0; return true;
    case kLineFeed: LineFeed(run); return true;
    case kFormFeed:
      run.state.x = 0;
      NewPage(run);
      return true;
    case kBackspace: run.state.x = std::max(0.0, run.state.x - 1 / run.state.pitch); return true;
    default: break;
  }
  if (c < 32) return false;
  PrintCharacter(run, c, cellAt);
  return true;
}

std::string Offset(std::size_t at) { return std::to_string(at); }

// A command byte as the error names it.
std::string ByteName(unsigned char c) {
  char name[32];
  if (c > 32 && c < 127) {
    (void)std::snprintf(name, sizeof name, "\"%c\" (%u)", c, c);
  } else {
    (void)std::snprintf(name, sizeof name, "%u", c);
  }
  return name;
}

// Epson: an unknown command stops the run, since its length is unknown.
std::optional<Failure> StepEpson(StreamInterpreter& run) {
  const std::string_view s = run.stream;
  const std::size_t i = run.next;
  const auto c = static_cast<unsigned char>(s[i]);
  run.next = i + 1;
  if (c == kEscape) {
    if (i + 1 == s.size()) return Failure{"the stream ends inside an Epson command: ESC at offset " + Offset(i)};
    const auto command = static_cast<unsigned char>(s[i + 1]);
    run.next = i + 2;
    switch (command) {
      case '@': Reset(run.state); break;
      case kShiftIn: run.state.pitch = kCondensedPitch; break;
      case '0': run.state.lineSpacing = kEightLpi; break;
      case '2': run.state.lineSpacing = kSixLpi; break;
      default: return Failure{"unsupported Epson command ESC " + ByteName(command) + " at offset " + Offset(i)};
    }
  } else if (c == kDc2) {
    run.state.pitch = kNormalPitch;
  } else if (c == kShiftIn) {
    run.state.pitch = kCondensedPitch;
  } else {
    run.at = i;
    CommonByte(run, c, EpsonCell);
  }
  return std::nullopt;
}

bool InRange(unsigned char c, int low, int high) { return c >= low && c <= high; }

// One command of a PCL escape: ESC, parameter character, group character,
// value and terminator; combined commands share the first two.
struct PclCommand {
  unsigned char parameter = 0, group = 0, letter = 0;  // letter upper case
  std::string value;
  std::string Name() const {
    std::string name = "ESC ";
    name.push_back(static_cast<char>(parameter));
    if (group) name.push_back(static_cast<char>(group));
    return name + value + static_cast<char>(letter);
  }
};

// The line spacings that ESC &l#D selects; a LaserJet ignores any other.
constexpr double kPclLinesPerInch[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 48};
// ESC &l#C sets the spacing in 1/48 in, up to 7 in.
constexpr double kVmiUnit = 1.0 / 48, kMostVmi = 336;

// Whether the command is one the model knows; it has then done it.
bool DoPclCommand(StreamInterpreter& run, const PclCommand& command) {
  const double value = std::strtod(command.value.c_str(), nullptr);
  const auto is = [&command](unsigned char parameter, unsigned char group, unsigned char letter) {
    return command.parameter == parameter && command.group == group && command.letter == letter;
  };
  if (is('(', 0, 'U')) return command.value == "10";  // PC-8, code page 437: the characters as they are
  if (is('(', 's', 'H')) {
    if (!(value >= kLeastPitch && value <= kMostPitch)) return false;
    run.state.pitch = value;
    return true;
  }
  if (is('&', 'l', 'D')) {
    if (std::find(std::begin(kPclLinesPerInch), std::end(kPclLinesPerInch), value) == std::end(kPclLinesPerInch))
      return false;
    run.state.lineSpacing = 1 / value;
    return true;
  }
  if (is('&', 'l', 'C')) {
    if (!(value >= 0 && value <= kMostVmi)) return false;
    run.state.lineSpacing = value * kVmiUnit;
    return true;
  }
  return false;
}

void RunPclCommand(StreamInterpreter& run, const PclCommand& command, std::size_t at) {
  if (!DoPclCommand(run, command)) Warn(run, "skipped PCL command " + command.Name() + " at offset " + Offset(at));
}

// ESC E: the settings of a reset, and a page that holds print is ejected.
void ResetPcl(StreamInterpreter& run) {
  Reset(run.state);
  run.state.x = 0;
  if (run.pagePrinted) {
    NewPage(run);
  } else {
    TopOfPage(run);
  }
}

// Parses the escape at s[start] (the ESC); returns where the bytes after it
// begin.
std::size_t RunPclEscape(StreamInterpreter& run, std::size_t start) {
  const std::string_view s = run.stream;
  if (start + 1 == s.size()) {
    Warn(run, "the stream ends inside a PCL escape at offset " + Offset(start));
    return s.size();
  }
  const auto first = static_cast<unsigned char>(s[start + 1]);
  if (InRange(first, 48, 126)) {  // a two-character escape
    if (first == 'E') {
      ResetPcl(run);
    } else {
      Warn(run, "skipped PCL command ESC " + std::string(1, static_cast<char>(first)) + " at offset " + Offset(start));
    }
    return start + 2;
  }
  if (!InRange(first, 33, 47)) {
    Warn(run, "skipped a lone ESC at offset " + Offset(start));
    return start + 1;
  }
  PclCommand command;
  command.parameter = first;
  std::size_t i = start + 2;
  if (i < s.size() && InRange(static_cast<unsigned char>(s[i]), 96, 126))
    command.group = static_cast<unsigned char>(s[i++]);
  for (;;) {
    command.value.clear();
    while (i < s.size() && (std::string_view("+-.0123456789").find(s[i]) != std::string_view::npos))
      command.value.push_back(s[i++]);
    if (i == s.size()) {
      Warn(run, "the stream ends inside a PCL escape at offset " + Offset(start));
      return s.size();
    }
    const auto terminator = static_cast<unsigned char>(s[i++]);
    const bool combined = InRange(terminator, 96, 126);
    if (!combined && !InRange(terminator, 64, 94)) {
      Warn(run, "skipped a malformed PCL escape at offset " + Offset(start));
      return i - 1;
    }
    command.letter = static_cast<unsigned char>(combined ? terminator - 32 : terminator);
    RunPclCommand(run, command, start);
    // Data follows a W command: as many bytes as its value says.
    if (command.letter == 'W') {
      const double count = std::strtod(command.value.c_str(), nullptr);
      if (count > 0) i += std::min(static_cast<std::size_t>(std::min(count, 1e15)), s.size() - i);
    }
    if (!combined) return i;
  }
}

// What PCL does not know it skips.
std::optional<Failure> StepHp(StreamInterpreter& run) {
  const std::size_t i = run.next;
  const auto c = static_cast<unsigned char>(run.stream[i]);
  if (c == kEscape) {
    run.next = RunPclEscape(run, i);
  } else {
    run.at = i;
    CommonByte(run, c, PclCell);  // other control bytes are ignored
    run.next = i + 1;
  }
  return std::nullopt;
}

// One emulator for each family, in the order of kPrinterFamilies.
struct Emulator {
  PrinterFamily family;
  std::optional<Failure> (*step)(StreamInterpreter& run);  // one byte, or one command
  PageModel (*pageOn)(const Paper& paper);
  double reachAbove;  // the most that a cell can begin above its line
  const char* assumes;
};
constexpr Emulator kEmulators[] = {
    {PrinterFamily::kEpson, StepEpson, EpsonPage, kEpsonReachAbove,
     "an IBM/Epson printer set to its graphics character table (code page 437), with a 9-pin head"},
    {PrinterFamily::kHp, StepHp, PclPage, kPclReachAbove, ""},  // the profile selects PC-8 itself
};

constexpr bool EmulatorsInFamilyOrder() {
  if (std::size(kEmulators) != std::size(kPrinterFamilies)) return false;
  for (std::size_t i = 0; i < std::size(kEmulators); ++i)
    if (kEmulators[i].family != kPrinterFamilies[i].family) return false;
  return true;
}
static_assert(EmulatorsInFamilyOrder(), "each family has its emulator, found by the family's number");

const Emulator& EmulatorOf(PrinterFamily family) { return kEmulators[static_cast<std::size_t>(family)]; }

}  // namespace

PrinterFamily DetectPrinterFamily(std::string_view stream) {
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    if (stream[i] != kEscape) continue;
    for (const FamilyFacts& facts : kPrinterFamilies)
      if (facts.escapeStarts.find(stream[i + 1]) != std::string_view::npos) return facts.family;
  }
  return kPrinterFamilies[0].family;
}

std::string_view ModelAssumptions(PrinterFamily family) { return EmulatorOf(family).assumes; }

StreamInterpreter StartInterpreting(std::string_view stream, PrinterFamily family, const Paper& paper) {
  StreamInterpreter run;
  run.stream = stream;
  run.family = family;
  run.page = EmulatorOf(family).pageOn(paper);
  Reset(run.state);
  TopOfPage(run);
  return run;
}

Result<Done> InterpretChunk(StreamInterpreter& run, PrintedChunk& chunk) {
  const Emulator& emulator = EmulatorOf(run.family);
  chunk.page = run.pageIndex;
  chunk.cells.clear();
  run.cells = &chunk.cells;
  run.pageBroken = false;
  const std::size_t size = run.stream.size();
  const std::size_t until = run.next + std::min(run.chunkBytes, size - run.next);
  std::optional<Failure> failure;
  while (!failure && run.next < until && !run.pageBroken) failure = emulator.step(run);
  run.cells = nullptr;
  chunk.pageEnds = run.pageBroken || run.next == size;
  chunk.streamEnds = !run.pageBroken && run.next == size;
  chunk.leastNextTop = run.state.y - emulator.reachAbove;
  chunk.interpreted = run.next;
  if (failure) return *failure;
  return Done{};
}

}  // namespace lumvar::preview
