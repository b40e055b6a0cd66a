// A raw job on a queue of the system's print spooler (CUPS on Linux).
#pragma once

#include <string>

#include "platform/printer_port.h"

namespace lumvar {

// Without spooler support every open answers "Device unavailable".
bool SpoolerSupported();
// An empty name is the default destination.
int OpenSpoolerQueue(PrinterPort& port, const std::string& destination);
int WriteSpoolerQueue(PrinterPort& port, unsigned char byte);
int FinishSpoolerQueue(PrinterPort& port);
void CloseSpoolerQueue(PrinterPort& port);

}  // namespace lumvar
