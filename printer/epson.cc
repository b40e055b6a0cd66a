#include "printer/epson.h"

#include <cstdio>
#include <limits>

namespace lumvar {
namespace {

constexpr unsigned char kShiftIn = 15, kDc2 = 18, kEscape = 27;
constexpr double kCondensedPitch = 120.0 / 7;
// A 9-pin head: a cell is one column of it, 7 pins above the baseline.
constexpr double kHeadHeight = 9.0 / kPointsPerInch, kAboveBaseline = 7.0 / kPointsPerInch;
// A 10-cpi character, made narrower by the pitch; its em box begins at the
// top pin, 7/12 of it above the baseline.
constexpr double kEm = 12.0 / kPointsPerInch;
constexpr double kColumnZero = 0.25, kTopMargin = 0.5;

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

PrinterAct Set(PrinterAct::Kind kind, double value) {
  PrinterAct act;
  act.kind = kind;
  act.value = value;
  return act;
}

}  // namespace

// A line is the top of its cells.
PageBounds EpsonPage(const PaperFormat* sheet) {
  const double bottom = !sheet ? std::numeric_limits<double>::infinity()
                               // a sheet ends half an inch above its edge, as it begins below it
                               : sheet->height - kTopMargin - kHeadHeight;
  return {kColumnZero, kTopMargin, 0, bottom};
}

CellShape EpsonCell(const PrinterState& state) { return {state.y, kHeadHeight, state.y + kAboveBaseline, kEm}; }

// An unknown command stops the run, since its length is unknown.
std::optional<std::string> StepEpson(std::string_view s, std::size_t& next, PrinterActs& acts) {
  const std::size_t i = next;
  const auto c = static_cast<unsigned char>(s[i]);
  next = i + 1;
  if (c == kEscape) {
    if (i + 1 == s.size()) return "the stream ends inside an Epson command: ESC at offset " + std::to_string(i);
    const auto command = static_cast<unsigned char>(s[i + 1]);
    next = i + 2;
    switch (command) {
      case '@': acts.push_back(Set(PrinterAct::kReset, 0)); break;
      case kShiftIn: acts.push_back(Set(PrinterAct::kPitch, kCondensedPitch)); break;
      case '0': acts.push_back(Set(PrinterAct::kLineSpacing, kEightLpiSpacing)); break;
      case '2': acts.push_back(Set(PrinterAct::kLineSpacing, kSixLpiSpacing)); break;
      default: return "unsupported Epson command ESC " + ByteName(command) + " at offset " + std::to_string(i);
    }
  } else if (c == kDc2) {
    acts.push_back(Set(PrinterAct::kPitch, kEpsonNormalPitch));
  } else if (c == kShiftIn) {
    acts.push_back(Set(PrinterAct::kPitch, kCondensedPitch));
  } else {
    PrinterAct act;
    act.byte = c;
    act.offset = i;
    acts.push_back(act);
  }
  return std::nullopt;
}

}  // namespace lumvar
