// A printer that is a device or a file: a port, a FIFO, a terminal, a file.
#pragma once

#include <string>
#include <string_view>

#include "platform/printer_port.h"

namespace lumvar {

// Each returns 0 or the error number of the failure.
int OpenDevicePort(PrinterPort& port, const std::string& path);
int WriteDevicePort(PrinterPort& port, std::string_view bytes);
// Closes the port, reporting what closing found (a file system that only
// then finds it is full).
int FinishDevicePort(PrinterPort& port);
void CloseDevicePort(PrinterPort& port);

}  // namespace lumvar
