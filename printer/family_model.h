// A printer family as the preview's emulator knows it: what the printer is
// set to, where its pages and cells lie, and what its bytes ask of it. Each
// family's file fills one FamilyModel; the emulator does the rest, the same
// for every family.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/paper_motion.h"

namespace lumvar {

// What the printer is set to, in inches.
struct PrinterState {
  double pitch = 0;        // characters per inch
  double lineSpacing = 0;  // inches
  double x = 0;            // from column 0
  double y = 0;            // the current line, from the paper's top
};

// A character cell about the printer's line, in inches from the paper's
// top. The glyph's em box begins at the cell's top.
struct CellShape {
  double top = 0;       // where a full block begins
  double height = 0;    // how tall a full block is
  double baseline = 0;  // where a character's glyph stands
  double em = 0;        // the size of that glyph
};

// One thing that a byte or a command asks of the printer.
struct PrinterAct {
  enum Kind : unsigned char {
    kByte,         // CR, LF, FF, BS or a character; any other control byte is ignored
    kPitch,        // value: characters per inch
    kLineSpacing,  // value: inches
    kReset,        // the pitch and the line spacing of a reset
    kResetPage,    // those, column 0, and a page that holds print is ejected
    kWarn,         // a command skipped: warning says which
  };
  Kind kind = kByte;
  unsigned char byte = 0;  // kByte
  std::size_t offset = 0;  // kByte: of the byte in the stream
  double value = 0;        // kPitch, kLineSpacing
  std::string warning{};   // kWarn
};

// The printer's acts of one step.
using PrinterActs = std::vector<PrinterAct>;

struct FamilyModel {
  PrinterState reset;  // its pitch and line spacing
  // The page on a sheet of this format, or on endless paper (null).
  PageBounds (*pageOn)(const PaperFormat* sheet);
  CellShape (*cellAt)(const PrinterState& state);
  double reachAbove;  // the most that a cell can begin above its line, at any pitch
  // Interprets the byte or the command at `next` into acts and moves `next`
  // past it; why the stream cannot be printed, if it cannot.
  std::optional<std::string> (*step)(std::string_view stream, std::size_t& next, PrinterActs& acts);
  std::string_view assumes;  // what the model takes for granted of the printer; empty when nothing
};

}  // namespace lumvar
