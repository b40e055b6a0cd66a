#include "printer/laserjet.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace lumvar {
namespace {

constexpr unsigned char kEscape = 27;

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

PrinterAct Set(PrinterAct::Kind kind, double value) {
  PrinterAct act;
  act.kind = kind;
  act.value = value;
  return act;
}

void Warn(PrinterActs& acts, std::string warning) {
  PrinterAct act;
  act.kind = PrinterAct::kWarn;
  act.warning = std::move(warning);
  acts.push_back(std::move(act));
}

// Whether the command is one the model knows; what it sets goes to acts.
bool ActOnCommand(const PclCommand& command, PrinterActs& acts) {
  const double value = std::strtod(command.value.c_str(), nullptr);
  const auto is = [&command](unsigned char parameter, unsigned char group, unsigned char letter) {
    return command.parameter == parameter && command.group == group && command.letter == letter;
  };
  if (is('(', 0, 'U')) return command.value == "10";  // PC-8, code page 437: the characters as they are
  if (is('(', 's', 'H')) {
    if (!(value >= kPclLeastPitch && value <= kPclMostPitch)) return false;
    acts.push_back(Set(PrinterAct::kPitch, value));
    return true;
  }
  if (is('&', 'l', 'D')) {
    if (std::find(std::begin(kPclLinesPerInch), std::end(kPclLinesPerInch), value) == std::end(kPclLinesPerInch))
      return false;
    acts.push_back(Set(PrinterAct::kLineSpacing, 1 / value));
    return true;
  }
  if (is('&', 'l', 'C')) {
    if (!(value >= 0 && value <= kMostVmi)) return false;
    acts.push_back(Set(PrinterAct::kLineSpacing, value * kVmiUnit));
    return true;
  }
  return false;
}

void RunPclCommand(PrinterActs& acts, const PclCommand& command, std::size_t at) {
  if (!ActOnCommand(command, acts))
    Warn(acts, "skipped PCL command " + command.Name() + " at offset " + std::to_string(at));
}

// Parses the escape at s[start] (the ESC); returns where the bytes after it
// begin.
std::size_t RunPclEscape(std::string_view s, std::size_t start, PrinterActs& acts) {
  if (start + 1 == s.size()) {
    Warn(acts, "the stream ends inside a PCL escape at offset " + std::to_string(start));
    return s.size();
  }
  const auto first = static_cast<unsigned char>(s[start + 1]);
  if (InRange(first, 48, 126)) {  // a two-character escape
    if (first == 'E') {
      acts.push_back(Set(PrinterAct::kResetPage, 0));
    } else {
      Warn(acts, "skipped PCL command ESC " + std::string(1, static_cast<char>(first)) + " at offset " +
                     std::to_string(start));
    }
    return start + 2;
  }
  if (!InRange(first, 33, 47)) {
    Warn(acts, "skipped a lone ESC at offset " + std::to_string(start));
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
      Warn(acts, "the stream ends inside a PCL escape at offset " + std::to_string(start));
      return s.size();
    }
    const auto terminator = static_cast<unsigned char>(s[i++]);
    const bool combined = InRange(terminator, 96, 126);
    if (!combined && !InRange(terminator, 64, 94)) {
      Warn(acts, "skipped a malformed PCL escape at offset " + std::to_string(start));
      return i - 1;
    }
    command.letter = static_cast<unsigned char>(combined ? terminator - 32 : terminator);
    RunPclCommand(acts, command, start);
    // Data follows a W command: as many bytes as its value says.
    if (command.letter == 'W') {
      const double count = std::strtod(command.value.c_str(), nullptr);
      if (count > 0) i += std::min(static_cast<std::size_t>(std::min(count, 1e15)), s.size() - i);
    }
    if (!combined) return i;
  }
}

}  // namespace

// The text area is PCL's default one. A LaserJet always prints on sheets:
// on endless paper the preview shows its default format's pages, each cut
// to what is printed.
PageBounds PclPage(const PaperFormat* sheet) {
  return BoundsOnSheet(kPclPage, sheet ? *sheet : *kPclPage.defaultPaper);
}

CellShape PclCell(const PrinterState& state) {
  const double em = 120 / state.pitch / kPointsPerInch;
  return {state.y - kPclEmAboveBaseline * em, em, state.y, em};
}

// What PCL does not know it skips; other control bytes are ignored.
std::optional<std::string> StepPcl(std::string_view stream, std::size_t& next, PrinterActs& acts) {
  const std::size_t i = next;
  const auto c = static_cast<unsigned char>(stream[i]);
  if (c == kEscape) {
    next = RunPclEscape(stream, i, acts);
  } else {
    PrinterAct act;
    act.byte = c;
    act.offset = i;
    acts.push_back(act);
    next = i + 1;
  }
  return std::nullopt;
}

}  // namespace lumvar
