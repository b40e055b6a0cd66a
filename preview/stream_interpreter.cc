#include "preview/stream_interpreter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

namespace lumvar::preview {
namespace {

constexpr unsigned char kBackspace = 8, kLineFeed = 10, kFormFeed = 12, kCarriageReturn = 13;
constexpr unsigned char kShiftIn = 15, kDc2 = 18, kEscape = 27;
constexpr double kNormalPitch = 10;
constexpr double kCondensedPitch = 120.0 / 7;
constexpr double kSixLpi = 1.0 / 6, kEightLpi = 1.0 / 8;
constexpr double kPointsPerInch = 72;
// A scalable font's sizes are 0.25 to 999.75 points, so a pitch of 120/size.
constexpr double kLeastPitch = 120 / 999.75, kMostPitch = 120 / 0.25;
// Positions are sums of spacings: within this a line is at the bottom, not past it.
constexpr double kSamePlace = 1e-9;

struct PrinterState {
  double pitch = kNormalPitch;   // characters per inch
  double lineSpacing = kSixLpi;  // inches
  double x = 0;                  // from column 0
  double y = 0;                  // the current line, from the paper's top
};

// Where a family's printer puts its lines on a page, in inches from the
// paper's edges.
struct PageModel {
  double left = 0;            // column 0
  double topMargin = 0;       // the first line lies below it ...
  double firstLineShare = 0;  // ... by this share of the line spacing
  double bottom = 0;          // a line feed to a line below this begins a new page
};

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
PrintedCell PclCell(const PrinterState& state) {
  PrintedCell cell;
  cell.em = 120 / state.pitch / kPointsPerInch;
  cell.y = state.y - 0.75 * cell.em;
  cell.height = cell.em;
  cell.baseline = state.y;
  return cell;
}

struct Interpreter {
  std::string_view stream;
  PageModel page;
  PrintedCell (*cellAt)(const PrinterState& state);
  PrinterState state;
  PrintedStream result;
  std::size_t at = 0;  // the byte being interpreted

  PrintedPage& Page() { return result.pages.back(); }

  void TopOfPage() { state.y = page.topMargin + page.firstLineShare * state.lineSpacing; }

  void NewPage() {
    result.pages.emplace_back();
    TopOfPage();
  }

  void LineFeed() {
    state.y += state.lineSpacing;
    if (state.y > page.bottom + kSamePlace) NewPage();
  }

  void Reset() {
    state.pitch = kNormalPitch;
    state.lineSpacing = kSixLpi;
  }

  void PrintCharacter(unsigned char c) {
    if (c != ' ') {
      PrintedCell cell = cellAt(state);
      cell.x = page.left + state.x;
      cell.width = 1 / state.pitch;
      cell.character = c;
      cell.offset = at;
      Page().cells.push_back(cell);
    }
    state.x += 1 / state.pitch;
  }

  // CR, LF, FF, BS and the characters; false for any other byte.
  bool CommonByte(unsigned char c) {
    switch (c) {
      case kCarriageReturn: state.x = 0; return true;
      case kLineFeed: LineFeed(); return true;
      case kFormFeed:
        state.x = 0;
        NewPage();
        return true;
      case kBackspace: state.x = std::max(0.0, state.x - 1 / state.pitch); return true;
      default: break;
    }
    if (c < 32) return false;
    PrintCharacter(c);
    return true;
  }
};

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
std::optional<Failure> RunEpson(Interpreter& run) {
  const std::string_view s = run.stream;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == kEscape) {
      if (i + 1 == s.size()) return Failure{"the stream ends inside an Epson command: ESC at offset " + Offset(i)};
      const auto command = static_cast<unsigned char>(s[++i]);
      switch (command) {
        case '@': run.Reset(); break;
        case kShiftIn: run.state.pitch = kCondensedPitch; break;
        case '0': run.state.lineSpacing = kEightLpi; break;
        case '2': run.state.lineSpacing = kSixLpi; break;
        default: return Failure{"unsupported Epson command ESC " + ByteName(command) + " at offset " + Offset(i - 1)};
      }
    } else if (c == kDc2) {
      run.state.pitch = kNormalPitch;
    } else if (c == kShiftIn) {
      run.state.pitch = kCondensedPitch;
    } else {
      run.at = i;
      run.CommonByte(c);
    }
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
bool DoPclCommand(Interpreter& run, const PclCommand& command) {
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

void RunPclCommand(Interpreter& run, const PclCommand& command, std::size_t at) {
  if (!DoPclCommand(run, command))
    run.result.warnings.push_back("skipped PCL command " + command.Name() + " at offset " + Offset(at));
}

// ESC E: the settings of a reset, and a page that holds print is ejected.
void ResetPcl(Interpreter& run) {
  run.Reset();
  run.state.x = 0;
  if (run.Page().cells.empty()) {
    run.TopOfPage();
  } else {
    run.NewPage();
  }
}

// Parses the escape at s[start] (the ESC); returns where the bytes after it
// begin.
std::size_t RunPclEscape(Interpreter& run, std::size_t start) {
  const std::string_view s = run.stream;
  auto& warnings = run.result.warnings;
  if (start + 1 == s.size()) {
    warnings.push_back("the stream ends inside a PCL escape at offset " + Offset(start));
    return s.size();
  }
  const auto first = static_cast<unsigned char>(s[start + 1]);
  if (InRange(first, 48, 126)) {  // a two-character escape
    if (first == 'E') {
      ResetPcl(run);
    } else {
      warnings.push_back("skipped PCL command ESC " + std::string(1, static_cast<char>(first)) + " at offset " +
                         Offset(start));
    }
    return start + 2;
  }
  if (!InRange(first, 33, 47)) {
    warnings.push_back("skipped a lone ESC at offset " + Offset(start));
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
      warnings.push_back("the stream ends inside a PCL escape at offset " + Offset(start));
      return s.size();
    }
    const auto terminator = static_cast<unsigned char>(s[i++]);
    const bool combined = InRange(terminator, 96, 126);
    if (!combined && !InRange(terminator, 64, 94)) {
      warnings.push_back("skipped a malformed PCL escape at offset " + Offset(start));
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

std::optional<Failure> RunHp(Interpreter& run) {
  const std::string_view s = run.stream;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == kEscape) {
      i = RunPclEscape(run, i);
      continue;
    }
    run.at = i;
    run.CommonByte(c);  // other control bytes are ignored
    ++i;
  }
  return std::nullopt;  // what PCL does not know it skips
}

// One emulator for each family, in the order of kPrinterFamilies.
struct Emulator {
  PrinterFamily family;
  std::optional<Failure> (*run)(Interpreter& run);
  PageModel (*pageOn)(const Paper& paper);
  PrintedCell (*cellAt)(const PrinterState& state);
  const char* assumes;
};
constexpr Emulator kEmulators[] = {
    {PrinterFamily::kEpson, RunEpson, EpsonPage, EpsonCell,
     "an IBM/Epson printer set to its graphics character table (code page 437), with a 9-pin head"},
    {PrinterFamily::kHp, RunHp, PclPage, PclCell, ""},  // the profile selects PC-8 itself
};

constexpr bool EmulatorsInFamilyOrder() {
  if (std::size(kEmulators) != std::size(kPrinterFamilies)) return false;
  for (std::size_t i = 0; i < std::size(kEmulators); ++i)
    if (kEmulators[i].family != kPrinterFamilies[i].family) return false;
  return true;
}
static_assert(EmulatorsInFamilyOrder(), "each family has its emulator, found by the family's number");

}  // namespace

PrinterFamily DetectPrinterFamily(std::string_view stream) {
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    if (stream[i] != kEscape) continue;
    for (const FamilyFacts& facts : kPrinterFamilies)
      if (facts.escapeStarts.find(stream[i + 1]) != std::string_view::npos) return facts.family;
  }
  return kPrinterFamilies[0].family;
}

Result<PrintedStream> InterpretStream(std::string_view stream, PrinterFamily family, const Paper& paper) {
  const Emulator& emulator = kEmulators[static_cast<std::size_t>(family)];
  Interpreter run{stream, emulator.pageOn(paper), emulator.cellAt, {}, {}};
  run.result.family = family;
  run.result.assumes = emulator.assumes;
  run.NewPage();
  if (std::optional<Failure> error = emulator.run(run)) return *error;
  return std::move(run.result);
}

}  // namespace lumvar::preview
