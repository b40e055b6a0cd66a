// A printer that is a device or a file: a port, a FIFO, a terminal, a file.
#pragma once

#include <string_view>

#include "platform/printer_port.h"

namespace lumvar {

struct DeviceConnection;  // its state while open

// Opens address.path; each returns 0 or the error number of the failure.
int OpenDevicePort(PrinterPort& port, const PrinterAddress& address);
int WriteToPort(DeviceConnection& device, std::string_view bytes, double timeoutSeconds);
// Closes the port, reporting what closing found (a file system that only
// then finds it is full).
int FinishPort(DeviceConnection& device, double timeoutSeconds);
void ClosePort(DeviceConnection& device);

#ifdef _WIN32
// A disk or a volume (\\.\PhysicalDrive0, \\.\C:, \\?\Volume{...}): never a
// printer, and never written over.
bool NamesADisk(std::string_view path);
#endif

}  // namespace lumvar
