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
  int exitStatus = 0;  // a single run always ends with 0; a list tells
  std::string commandTail;
  JobSettings settings;
  const PrinterProfile* profile = nullptr;
  BarCode barCode;
  PrinterPort port;
  PrinterChannel channel;
};

// Makes the run and ends the process with exit status 0 (a list: its own).
[[noreturn]] void RunProgram(int argc, const char* const* argv);

struct LeadingWords;

// lumvar --batch FILE [OPTION]...: every line of the file a label, all of
// them one job; the options are the arguments after the leading words.
[[noreturn]] void RunLabelList(RunState& run, const LeadingWords& leading, const std::vector<std::string>& options);

// The printer that LUMVAR_PRINTER names (the default when it is unset).
PrinterAddress PrinterFromEnvironment();

// The printer that LUMVAR_PRINTER names, as the channel's sink.
PrinterSink PrinterSinkFor(PrinterPort& port);

void PrintBanner(const RunState& run);
[[noreturn]] void PrintUsage(RunState& run);
[[noreturn]] void ReportError(RunState& run, const RunError& error);
[[noreturn]] void EndRun(RunState& run, bool afterErrorReport);

}  // namespace lumvar
