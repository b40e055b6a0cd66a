// Emulates a printer of one of the families in text mode: a printer stream
// becomes the character cells it prints. Each family's model (its row's
// FamilyModel, in printer/) says what its bytes ask and where its pages and
// cells lie; what every family does alike is here. The stream is
// interpreted a chunk at a time, and only the printer's state is kept
// between chunks, so that what is held follows the chunk, not the stream.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "preview/model/failure.h"
#include "preview/model/printed_page.h"
#include "printer/family_model.h"

namespace lumvar::preview {

// HP when the stream holds a PCL escape (ESC followed by "(", ")", "&", "*"
// or "E"), Epson otherwise.
PrinterFamily DetectPrinterFamily(std::string_view stream);

// The first warnings are kept; the rest are only counted.
inline constexpr std::size_t kMostKeptWarnings = 20;

// A stream on its way through the printer.
struct StreamInterpreter {
  std::string_view stream;
  PrinterFamily family = PrinterFamily::kEpson;
  PageBounds page;
  PrinterState state;
  std::size_t next = 0;       // the first byte not yet interpreted
  std::size_t pageIndex = 0;  // of the page being printed, from 0
  bool pagePrinted = false;   // whether it holds print yet
  std::vector<std::string> warnings;
  std::size_t warningCount = 0;   // all of them, the kept ones too
  std::size_t chunkBytes = 4096;  // a chunk ends after this many bytes, or at the end of its page
  // While a chunk is interpreted:
  std::vector<PrintedCell>* cells = nullptr;  // where its cells go
  bool pageBroken = false;                    // a new page has begun
  PrinterActs acts;                           // of the family's last step
};

// What the family's model takes for granted of the printer; empty when
// nothing.
std::string_view ModelAssumptions(PrinterFamily family);

StreamInterpreter StartInterpreting(std::string_view stream, PrinterFamily family, const Paper& paper);

// What one chunk of the stream printed: cells of one page.
struct PrintedChunk {
  std::size_t page = 0;            // from 0
  std::vector<PrintedCell> cells;  // in stream order
  bool pageEnds = false;           // nothing more is printed on the page
  bool streamEnds = false;         // and the page is the last
  // No cell that is still to come on the page begins above this: lines
  // only move down a page, and a character reaches only so far above its
  // line.
  double leastNextTop = 0;
  std::size_t interpreted = 0;  // the stream's bytes before this are done
};

// The next chunk, in place of what chunk held; why the stream cannot be
// printed, if it cannot: an Epson command of unknown length. A chunk after
// the one that ends the stream is empty and ends it again.
Result<Done> InterpretChunk(StreamInterpreter& run, PrintedChunk& chunk);

}  // namespace lumvar::preview
