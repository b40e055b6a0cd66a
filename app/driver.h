// The one run that each start of the program makes.
#pragma once

#include <string>
#include <vector>

#include "app/job_settings.h"
#include "barcode/bar_string.h"
#include "base/printer_address.h"
#include "base/run_error.h"
#include "platform/console.h"
#include "platform/printer_port.h"
#include "printer/print_out.h"
#include "printer/printer_profile.h"

namespace lumvar {

struct RunState {
  ConsoleState console;
  std::string commandTail;
  JobSettings settings;
  const PrinterProfile* profile = nullptr;
  BarCode barCode;
  PrinterPort port;
  PrinterChannel channel;
};

// How a run ends: with its exit status (a single run always with 0; a list
// tells), after the error report or not, or as a signal asks.
struct RunEnd {
  int exitStatus = 0;
  bool afterErrorReport = false;  // a user at the console then hits a key first
  int signal = 0;                 // a signal to end the run came meanwhile
};

// Makes the run; its exit status, for main to return. The run ends in one
// place, whichever way it ends.
int RunProgram(int argc, const char* const* argv);

struct LeadingWords;

// lumvar --batch FILE [OPTION]...: every line of the file a label, all of
// them one job; the options are the arguments after the leading words.
RunEnd RunLabelList(RunState& run, const LeadingWords& leading, const std::vector<std::string>& options);

// The printer that LUMVAR_PRINTER names (the default when it is unset).
PrinterAddress PrinterFromEnvironment();

// The printer that LUMVAR_PRINTER names, as the channel's sink.
PrinterSink PrinterSinkFor(PrinterPort& port);

void PrintBanner(const RunState& run);
// The error report on the console; the run ends after it with that status.
RunEnd ReportError(const RunState& run, const RunError& error, int exitStatus = 0);

}  // namespace lumvar
