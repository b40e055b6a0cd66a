// A raw job on a queue of the system's print spooler (CUPS on Linux).
#pragma once

#include <string_view>

#include "platform/printer_port.h"

namespace lumvar {

struct SpoolerConnection;  // its state while open

// Without spooler support every open answers "Device unavailable".
bool SpoolerSupported();
// address.destination; an empty one is the default destination. Each
// returns 0 or the error number of the failure.
int OpenSpoolerQueue(PrinterPort& port, const PrinterAddress& address);
int WriteToPort(SpoolerConnection& queue, std::string_view bytes, double timeoutSeconds);
int FinishPort(SpoolerConnection& queue, double timeoutSeconds);
void ClosePort(SpoolerConnection& queue);

}  // namespace lumvar
